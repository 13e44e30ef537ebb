// Cancelling an attachment's download from its row, on the scripted ActiveSync stand-in
// (tests/peers/eas_stub), not the real server: the stand-in sends the attachment slowly, in pieces,
// so that a second tap on the row lands while the body is still arriving. The row goes back to its
// not-downloaded state, the store keeps the attachment as not downloaded, no partial file is left
// and no preview opens; a later tap downloads it whole.
#include "../../activesync_services_fetch/ServicesTestSupport.h"
#include "ControllerTestSupport.h"
#include "MessageScreenDriver.h"
#include "activesync/services/BackgroundMailServices.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/TableView.h"
#include "store/StoreStack.h"
#include "ui/attachments/AttachmentDownloads.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/attachments/FileAttachmentDownloadCell.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/containers/AppNavigationController.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace attachment_cancel_stub_test {

using namespace Qt::StringLiterals;
using messageviewtest::MessageScreenDriver;

namespace {

// The stand-in's attachment reply: the multipart body, sent in the pieces given.
easstub::Reply slowAttachmentReply(const QByteArray& attachment, std::vector<int> chunks) {
    QString xml = testsupport::readFixture(u"activesync_services/itemoperations-attachment.xml"_s);
    xml.replace(u"{ITEM}"_s, u"1"_s);
    easstub::Reply reply;
    reply.match = u"ItemOperations"_s;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s);
    reply.body = servicestestsupport::multipartBody(*testsupport::xmlToWbxml(xml), attachment);
    reply.chunks = std::move(chunks);
    return reply;
}

} // namespace

class AttachmentCancelStub : public controllertestsupport::ControllerTest, public MessageScreenDriver {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ControllerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(makeAccount());
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        auto delegate = std::make_shared<ControllerAttachmentDelegate>();
        downloads =
            std::make_shared<BackgroundMailServices>(AttachmentDownloadService::create(delegate, delegate));
        downloads->attachmentDownloadService()->setProtectedDataAvailable(true);
        ControllerServices::install(downloads);
        stack()->registerForSaveMerges();
        setUpScreens();
    }
    void TearDown() override {
        tearDownScreens();
        auto& queue = downloads->attachmentDownloadService()->attachmentDownloadQueue();
        queue.cancelAllOperations();
        EXPECT_TRUE(testsupport::waitUntil([&] { return queue.operationCount() == 0; }, 60.0));
        ControllerServices::install(services);
        stack()->unregisterForSaveMerges();
        ControllerTest::TearDown();
    }
    // A stored Inbox message with one attachment of `size` bytes, as the server's reference names it.
    std::shared_ptr<FileAttachment> storedAttachment(const QString& subject, const QString& reference,
                                                     qsizetype size) {
        const auto context = stack()->managedObjectContext();
        const auto id = servicestestsupport::makeMessageWithAttachment(context, account(context),
                                                                       folder(kInboxId, context), subject,
                                                                       reference, u"application/pdf"_s, size);
        return std::dynamic_pointer_cast<FileAttachment>(context->existingObjectWithID(id));
    }
    std::shared_ptr<BackgroundMailServices> downloads;
};

TEST_F(AttachmentCancelStub, ASecondTapMidwayCancelsTheDownloadAndLeavesNothing) {
    const QByteArray bytes = servicestestsupport::patternBytes(400000);
    const auto attachment = storedAttachment(u"slow-1"_s, u"att/1"_s, bytes.size());
    ASSERT_TRUE(attachment);
    const auto id = attachment->objectID();
    const auto message = attachment->inverseMessageItem();
    ASSERT_TRUE(message);
    // 40 pieces, 50 ms apart: about two seconds of body.
    easstub::enqueue(slowAttachmentReply(bytes, std::vector<int>(40, 10000)));

    auto screen = std::make_shared<ui::ViewController>();
    const auto carrier = std::make_shared<AppNavigationController>(screen);
    window->setRootViewController(carrier);
    auto table = MessageAttachmentTable::create(message, *recorded.kit.attachments, nullptr);
    table->setFrame(QRectF(0, 0, 375, 44));
    screen->view()->addSubview(table);
    window->layoutIfNeeded();
    ui::TableView& rows = *table->controller()->tableView();
    const auto row = [&] {
        window->layoutIfNeeded();
        return dynamic_cast<FileAttachmentDownloadCell*>(
            rows.cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, 0)));
    };
    // The row's state; -1 while it is not on screen.
    const auto state = [&] { return row() ? int(row()->downloadState()) : -1; };
    ASSERT_TRUE(row());
    EXPECT_EQ(state(), UiDownloadStateNotDownloaded);

    uitest::tap(*row());
    ASSERT_TRUE(testsupport::waitUntil([&] { return state() == UiDownloadStateDownloading; }, 20));
    saveScreenshot(u"attachment_row_downloading_phone"_s);
    uitest::tap(*row());
    auto& queue = downloads->attachmentDownloadService()->attachmentDownloadQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue.operationCount() == 0; }, 20));
    EXPECT_TRUE(testsupport::waitUntil([&] { return state() == UiDownloadStateNotDownloaded; }));
    const auto stored = servicestestsupport::attachmentWithId(id);
    EXPECT_FALSE(stored->downloadDidCompleteSucessfullyValue());
    const QDir folder(QFileInfo(storePath()).path() + u"/mailattachments"_s);
    EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty())
        << folder.entryList(QDir::Files).join(u',').toStdString();
    EXPECT_EQ(carrier->topViewController(), screen.get());
    EXPECT_EQ(controllertestsupport::received(u"ItemOperations"_s).size(), 1u);

    // Tapped again, it downloads whole.
    easstub::enqueue(slowAttachmentReply(bytes, {}));
    uitest::tap(*row());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return servicestestsupport::attachmentWithId(id)->downloadDidCompleteSucessfullyValue(); },
        30));
    EXPECT_EQ(servicestestsupport::sha256(servicestestsupport::attachmentWithId(id)->getFileData()),
              servicestestsupport::sha256(bytes));
}

// A row's cell back in its table's reuse queue while the row's file downloads (the list changed
// under it, and another cell shows the row now) leaves the download alone: only the cell on screen
// opens the file when it is in, once.
TEST_F(AttachmentCancelStub, ACellOutOfItsTableDoesNotOpenTheFileItsRowDownloads) {
    const QByteArray bytes = servicestestsupport::patternBytes(200000);
    const auto attachment = storedAttachment(u"slow-2"_s, u"att/2"_s, bytes.size());
    ASSERT_TRUE(attachment);
    easstub::enqueue(slowAttachmentReply(bytes, std::vector<int>(20, 10000)));

    auto screen = std::make_shared<ui::ViewController>();
    window->setRootViewController(screen);
    const auto downloads = recorded.kit.attachments->downloads;
    const auto changes = recorded.kit.attachments->changes;
    int pooledOpens = 0;
    int shownOpens = 0;
    const auto pooled = std::make_shared<FileAttachmentDownloadCell>(downloads, changes, u"row"_s);
    const auto shown = std::make_shared<FileAttachmentDownloadCell>(downloads, changes, u"row"_s);
    pooled->configureCellWithFileAttachment(
        attachment, {}, [&] { ++pooledOpens; }, ui::TableViewCellSelectionStyle::Default);
    shown->configureCellWithFileAttachment(
        attachment, {}, [&] { ++shownOpens; }, ui::TableViewCellSelectionStyle::Default);
    screen->view()->addSubview(pooled);
    screen->view()->addSubview(shown);
    downloads->startDownload(attachment);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return shown->downloadState() == UiDownloadStateDownloading; }, 20));
    pooled->removeFromSuperview();

    ASSERT_TRUE(testsupport::waitUntil([&] { return shownOpens > 0; }, 30));
    testsupport::drainMainQueue();
    EXPECT_EQ(shownOpens, 1);
    EXPECT_EQ(pooledOpens, 0);
}

} // namespace attachment_cancel_stub_test
