// The message screen's attachment table against the real server (SOGo on loopback): a mail with
// three attachments sent to alice with python3's email (attachments.py), synced, opened from the
// list host with real taps. The folded list opens; a tapped row downloads through the attachment
// download service and its preview opens by itself when the download ends, holding the bytes that
// were sent; a row tapped while another downloads takes the selection, so the first opens nothing;
// a row whose last download failed shows its error, and "Try Again" from its alert downloads it.
#include "FileDigest.h"
#include "MessageScreenDriver.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/FileAttachment.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/attachments/FileAttachmentDownloadCell.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace attachment_table_sogo_test {

using namespace Qt::StringLiterals;
using messageviewtest::MessageScreenDriver;

namespace {

const QString kAttachmentsScript = QStringLiteral(VESQUOR_MESSAGE_VIEW_ATTACHMENTS_SCRIPT);

MessageAttachmentTable* tableOf(MessageViewController& screen) {
    for (const auto& child : screen.attachmentSlot()->subviews())
        if (auto* table = dynamic_cast<MessageAttachmentTable*>(child.get()))
            return table;
    return nullptr;
}

using testsupport::sha256OfFile;

} // namespace

class AttachmentTableSogo : public sogomail::InboxWithDownloadsTest, public MessageScreenDriver {
protected:
    AttachmentTableSogo()
        : InboxWithDownloadsTest(u"vqatt-"_s) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        // Nothing is fetched ahead: every download here is one the rows ask for.
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        stack()->registerForSaveMerges();
        context = stack()->managedObjectContext();
        account = TKExchangeAccount::findWithAccountId(accountId, context);
        ASSERT_TRUE(account);
        recorded.withAttachmentTable = true;
        setUpScreens();
    }
    void TearDown() override {
        tearDownScreens();
        stack()->unregisterForSaveMerges();
        InboxWithDownloadsTest::TearDown();
    }
    MessageItemPtr syncUntilStored(const QString& subject) {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            bool synced = false;
            testsupport::runOffMainThread(
                [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
            EXPECT_TRUE(synced) << error.description().toStdString();
            testsupport::drainMainQueue();
            auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
            request.predicate = store::key(_MessageItemAttributes::subject) == subject;
            if (auto message = StoreLog::fetchFirst<MessageItem>(context, request))
                return message;
        }
        ADD_FAILURE() << "the message did not arrive";
        return nullptr;
    }
    // Taps row 0 of the section in the message screen's table.
    void tapSection(AttachmentTableViewController& table, qsizetype section) {
        window->layoutIfNeeded();
        ui::TableView& view = *table.tableView();
        const QRectF rect = view.rectForRowAtIndexPath(ui::IndexPath::forRowInSection(0, section));
        uitest::tapAt(*window, view.convertPointToView(rect.center(), nullptr));
    }
    FileAttachmentDownloadCell* rowOf(AttachmentTableViewController& table, const QString& name) {
        window->layoutIfNeeded();
        for (qsizetype section = 0; section < table.tableView()->numberOfSections(); ++section) {
            auto* cell = dynamic_cast<FileAttachmentDownloadCell*>(
                table.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, section)));
            if (cell && cell->fileAttachment() && cell->fileAttachment()->displayName() == name)
                return cell;
        }
        return nullptr;
    }
    qsizetype sectionOf(AttachmentTableViewController& table, const QString& name) {
        for (qsizetype section = 0; section < table.tableView()->numberOfSections(); ++section)
            if (const auto a = table.attachmentForSection(section); a && a->displayName() == name)
                return section;
        return -1;
    }
    // The document preview on top of the navigation, or null.
    WebViewDocumentPreviewController* shownPreview() {
        window->layoutIfNeeded();
        return dynamic_cast<WebViewDocumentPreviewController*>(navigation->topViewController());
    }
    void popPreview() {
        navigation->popViewControllerAnimated(false);
        testsupport::drainMainQueue();
        window->layoutIfNeeded();
    }

    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
};

TEST_F(AttachmentTableSogo, RowsDownloadFromTheServerAndOnlyTheLastTappedOpens) {
    const QJsonObject sent =
        QJsonDocument::fromJson(sogomail::pythonTool(kAttachmentsScript, {u"send"_s, tag})).object();
    ASSERT_EQ(sent.size(), 3);
    const auto message = syncUntilStored(tag + u" attachments"_s);
    ASSERT_TRUE(message);
    showList({message}, context, account);
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    MessageAttachmentTable* shown = tableOf(*screen);
    ASSERT_TRUE(shown);
    AttachmentTableViewController& table = *shown->controller();
    ASSERT_FALSE(screen->attachmentSlot()->isHidden());

    // Folded: the header row alone, its arrow down; a tap opens it and the header grows to the rows.
    window->layoutIfNeeded();
    EXPECT_EQ(table.tableView()->numberOfSections(), 1);
    auto* header = dynamic_cast<ShowAttachmentCell*>(
        table.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, 0)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->textLabel()->text(), u"Attachments (3)"_s);
    EXPECT_EQ(header->accessoryView()->accessibilityIdentifier(), u"attachmentsHeaderArrowDown"_s);
    const double foldedHeight = screen->attachmentSlot()->frame().height();
    saveScreenshot(u"attachment_table_folded_phone"_s);
    tapSection(table, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return table.tableView()->numberOfSections() == 4 &&
               screen->attachmentSlot()->frame().height() > foldedHeight * 3;
    }));
    for (const QString& name : {u"notes.txt"_s, u"photo.png"_s, u"data.bin"_s}) {
        SCOPED_TRACE(name.toStdString());
        FileAttachmentDownloadCell* row = rowOf(table, name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->downloadState(), UiDownloadStateNotDownloaded);
        EXPECT_EQ(row->imageViewOffsetMode(), 1u);
    }

    // The large file: queued, then done; its preview opens by itself with the bytes that were sent.
    tapSection(table, sectionOf(table, u"data.bin"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownPreview() != nullptr; }, 120));
    const auto item = shownPreview()->attachmentPreviewItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayName(), u"data.bin"_s);
    EXPECT_EQ(sha256OfFile(item->attachmentUrl().path()), sent.value(u"data.bin"_s).toString());
    popPreview();
    ASSERT_EQ(rowOf(table, u"data.bin"_s)->downloadState(), UiDownloadStateDownloaded);

    // Two rows tapped one after the other: only the second opens, whichever download ends first.
    tapSection(table, sectionOf(table, u"notes.txt"_s));
    tapSection(table, sectionOf(table, u"photo.png"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto* notes = rowOf(table, u"notes.txt"_s);
            const auto* photo = rowOf(table, u"photo.png"_s);
            return notes && photo && notes->downloadState() == UiDownloadStateDownloaded &&
                   photo->downloadState() == UiDownloadStateDownloaded;
        },
        120));
    testsupport::drainMainQueue();
    ASSERT_TRUE(shownPreview());
    EXPECT_EQ(shownPreview()->attachmentPreviewItem()->displayName(), u"photo.png"_s);
    EXPECT_EQ(navigation->viewControllers().size(), 3u); // the list, the message, one preview
    popPreview();
    for (const QString& name : {u"notes.txt"_s, u"photo.png"_s}) {
        auto fresh = std::dynamic_pointer_cast<FileAttachment>(
            ManagedObjectContextUtils::createContext()->existingObjectWithID(
                rowOf(table, name)->fileAttachment()->objectID()));
        ASSERT_TRUE(fresh);
        EXPECT_EQ(sha256OfFile(fresh->absoluteFilePath()), sent.value(name).toString()) << name.toStdString();
    }
    saveScreenshot(u"attachment_table_downloaded_phone"_s);
}

TEST_F(AttachmentTableSogo, AFailedRowShowsItsErrorAndTryAgainDownloads) {
    const QJsonObject sent =
        QJsonDocument::fromJson(sogomail::pythonTool(kAttachmentsScript, {u"send"_s, tag})).object();
    ASSERT_EQ(sent.size(), 3);
    const auto message = syncUntilStored(tag + u" attachments"_s);
    ASSERT_TRUE(message);
    // A download that failed before (the real server answers every reference of the message it
    // holds, so the failure is the stored one): the row comes up failed.
    std::shared_ptr<FileAttachment> notes;
    for (const auto& attachment : message->fileAttachments())
        if (attachment->displayName() == u"notes.txt"_s)
            notes = attachment;
    ASSERT_TRUE(notes);
    notes->setLastDownloadErrorValue(AttachmentDownloadErrorServerBusy);
    ASSERT_TRUE(context->save());

    showList({message}, context, account);
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    AttachmentTableViewController& table = *tableOf(*screen)->controller();
    tapSection(table, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(table, u"notes.txt"_s) != nullptr; }));
    FileAttachmentDownloadCell* row = rowOf(table, u"notes.txt"_s);
    EXPECT_EQ(row->downloadState(), UiDownloadStateFailed);
    EXPECT_FALSE(row->errorButton()->isHidden());
    EXPECT_TRUE(row->imageView()->isHidden());
    EXPECT_FALSE(shownPreview());
    saveScreenshot(u"attachment_table_failed_phone"_s);

    // The alert's "Try Again" downloads it; no row was tapped, so nothing opens by itself.
    uitest::tap(*row->errorButton());
    std::shared_ptr<ui::AlertController> alert;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (alert = presentedAlert()) != nullptr; }));
    EXPECT_EQ(alert->title(), u"Cannot Download Attachment"_s);
    EXPECT_FALSE(alert->message().isEmpty());
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->title(), u"Try Again"_s);
    saveScreenshot(u"attachment_table_error_alert_phone"_s);
    uitest::tap(*alert->buttonForAction(*alert->actions()[1]));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return rowOf(table, u"notes.txt"_s)->downloadState() == UiDownloadStateDownloaded; }, 120));
    testsupport::drainMainQueue();
    EXPECT_FALSE(shownPreview());
    // A tap on the downloaded row opens it at once, with the bytes that were sent.
    tapSection(table, sectionOf(table, u"notes.txt"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownPreview() != nullptr; }, 30));
    EXPECT_EQ(shownPreview()->attachmentPreviewItem()->displayName(), u"notes.txt"_s);
    EXPECT_EQ(sha256OfFile(shownPreview()->attachmentPreviewItem()->attachmentUrl().path()),
              sent.value(u"notes.txt"_s).toString());
}

TEST_F(AttachmentTableSogo, TheTableInEveryLook) {
    const QJsonObject sent =
        QJsonDocument::fromJson(sogomail::pythonTool(kAttachmentsScript, {u"send"_s, tag})).object();
    ASSERT_EQ(sent.size(), 3);
    const auto message = syncUntilStored(tag + u" attachments"_s);
    ASSERT_TRUE(message);
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        tearDownScreens();
        useLook(look);
        showList({message}, context, account);
        MessageViewController* screen = open(0);
        ASSERT_TRUE(screen);
        AttachmentTableViewController& table = *tableOf(*screen)->controller();
        tapSection(table, 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return table.tableView()->numberOfSections() == 4; }));
        ASSERT_TRUE(waitForPaintedText(0));
        saveScreenshot(u"attachment_table_open_"_s + look.name());
    }
}

} // namespace attachment_table_sogo_test
