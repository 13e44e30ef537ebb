// Offline files under the offline-document policy of the fake management library, over attachments
// of a mail from the real server (SOGo on loopback; attachments.py sends it, the account controller
// syncs it): the policy's rules for each value, and the clean-up of expired offline files when the
// application becomes active: an expired file of a message that still exists is unmarked and kept,
// an expired file without a message is deleted, files within the limit and files without a
// received date stay offline; without a time limit nothing is cleaned up. Marking from a screen: the
// policy's and the free space's refusals with their alerts, the marked files downloaded from the
// server, and unmarking (at once for a file whose message exists, after "Remove File" for one whose
// message is gone, which is then deleted). The settings screen's Offline Files row: offered by the
// policy, the size of the marked files in the action colour, "Remove All Offline Files" from its
// sheet (phone) or popover (tablet) unmarking them in the store, then the size in the disabled colour
// and a tap that offers nothing. The attachments browser under each policy: the time-bound ones'
// line in its bottom bar, no bar otherwise, no Offline Files segment while offline files are not
// allowed, and a policy turned off while the Offline list is edited leaving edit mode and that list
// on becoming active.
#include "../maillist/MailListDriving.h"
#include "ManagementTestSupport.h"
#include "MessageViewTestServices.h"
#include "ScreenHarness.h"
#include "SettingsAreaServices.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/ErrorOfflineAttachments.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/OfflineAttachmentActions.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/DateCalculation.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace offline_files_sogo_test {

using namespace Qt::StringLiterals;

class AttachmentOfflineFilesSogo : public sogomail::InboxWithDownloadsTest {
protected:
    AttachmentOfflineFilesSogo()
        : InboxWithDownloadsTest(u"vqoff-"_s) {}
    void SetUp() override {
        bundle.install();
        setPolicy(u"5"_s);
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    }
    // The attachment screens' services on the store, and the offline files' manager the composition
    // makes.
    std::shared_ptr<AttachmentServices> attachments = testsupport::storeAttachmentServices();
    std::shared_ptr<FileAttachmentStateManager> offlineFiles = std::make_shared<FileAttachmentStateManager>(
        [] {
            const auto stack = StoreStack::sharedInstance();
            return stack && stack->havePersistentStoreCoordinator();
        },
        [] { return ManagedObjectContextUtils::createContext(); });
    void setPolicy(const QString& value) {
        bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"allowOfflineDocuments"_s, value}}}});
    }
    std::shared_ptr<MessageItem> syncUntilStored(const store::ManagedObjectContextPtr& context,
                                                 const QString& subject) {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            bool synced = false;
            // Off the main thread: the sync's saves are merged into the main context there.
            testsupport::runOffMainThread(
                [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
            EXPECT_TRUE(synced) << error.description().toStdString();
            testsupport::drainMainQueue();
            auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
            request.predicate = store::key(_MessageItemAttributes::subject) == subject;
            if (auto message = StoreLog::fetchFirst<MessageItem>(context, request))
                return message;
        }
        return nullptr;
    }

    // The case's mail with its three attachments, sent to alice and synced into the context.
    std::shared_ptr<MessageItem> sentAndSynced(const store::ManagedObjectContextPtr& context) {
        const QJsonObject sent =
            QJsonDocument::fromJson(
                sogomail::pythonTool(QStringLiteral(VESQUOR_MESSAGE_VIEW_ATTACHMENTS_SCRIPT),
                                     {u"send"_s, tag}))
                .object();
        EXPECT_EQ(sent.size(), 3);
        return syncUntilStored(context, tag + u" attachments"_s);
    }

    mgmttest::ManagementBundle bundle;
};

TEST_F(AttachmentOfflineFilesSogo, PoliciesAndTheCleanUpOfExpiredFilesOnBecomingActive) {
    struct PolicyCase {
        const char* value;
        bool allowed;
        bool timeBound;
        QString text;
        int daysBack; // the expiration date's distance from now; 0: distant past, -1: distant future
    };
    for (const PolicyCase& c :
         {PolicyCase{"1", false, false, QString(), -1}, PolicyCase{"2", true, true, u"30 days"_s, 30},
          PolicyCase{"3", true, true, u"60 days"_s, 60}, PolicyCase{"4", true, true, u"90 days"_s, 90},
          PolicyCase{"5", true, false, QString(), 0}, PolicyCase{"7", true, false, QString(), 0}}) {
        SCOPED_TRACE(c.value);
        setPolicy(QString::fromLatin1(c.value));
        EXPECT_EQ(FileAttachmentStateManager::isOfflineDocumentAllowed(), c.allowed);
        EXPECT_EQ(FileAttachmentStateManager::isOfflineDocumentTimeBound(), c.timeBound);
        EXPECT_EQ(FileAttachmentStateManager::offlineDocumentPolicyText(), c.text);
        const fnd::Date expiration =
            FileAttachmentStateManager::attachmentExpirationDateFromOfflineDocumentPolicy();
        if (c.daysBack == -1)
            EXPECT_EQ(expiration, fnd::Date::distantFuture());
        else if (c.daysBack == 0)
            EXPECT_EQ(expiration, fnd::Date::distantPast());
        else
            EXPECT_NEAR(expiration.timeIntervalSinceDate(fnd::Date::now()), -86400.0 * c.daysBack, 3600 * 2);
    }

    // Saves are merged into the main context as in the application: the clean-ups' saves wait for
    // the main thread while the case waits for the clean-ups there.
    const auto stack = StoreStack::sharedInstance();
    stack->registerForSaveMerges();
    const auto context = ManagedObjectContextUtils::createContext();
    const auto message = sentAndSynced(context);
    ASSERT_TRUE(message);
    // Offline files received 40 days ago, today and at no known time, and one of 40 days ago whose
    // message is gone (kept only as an offline file).
    const fnd::Date now = fnd::Date::now();
    const fnd::Date old = *DateCalculation::dateByAddingDaysToDateInCalendar(-40, now);
    std::map<QString, std::shared_ptr<FileAttachment>> byName;
    for (const auto& attachment : message->fileAttachments())
        byName[attachment->displayName()] = attachment;
    ASSERT_EQ(byName.size(), 3u);
    const std::vector<std::pair<QString, std::optional<fnd::Date>>> received = {
        {u"notes.txt"_s, old}, {u"photo.png"_s, now}, {u"data.bin"_s, std::nullopt}};
    for (const auto& [name, date] : received) {
        byName[name]->setIsMarkedForOfflineValue(true);
        byName[name]->setDateTimeReceived(date);
    }
    auto orphan =
        FileAttachment::createWithData("kept offline\n", u"orphan.txt"_s, QString(), false, u"text/plain"_s,
                                       byName[u"notes.txt"_s]->exchangeAccount(), std::nullopt, context);
    ASSERT_TRUE(orphan);
    orphan->setIsMarkedForOfflineValue(true);
    orphan->setDateTimeReceived(old);
    ASSERT_TRUE(context->save());
    const auto orphanId = orphan->objectID();

    const auto stateAfterBecomingActive = [&] {
        ASSERT_TRUE(stack && stack->havePersistentStoreCoordinator());
        fnd::NotificationCenter::defaultCenter().post(
            fnd::Notification{QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification)});
        testsupport::drainMainQueue();
        offlineFiles->waitUntilCleanupsAreDone();
    };
    const auto offline = [&](const store::ManagedObjectID& id) -> std::optional<bool> {
        const auto fresh = std::dynamic_pointer_cast<FileAttachment>(
            ManagedObjectContextUtils::createContext()->existingObjectWithID(id));
        if (!fresh)
            return std::nullopt;
        return fresh->isMarkedForOfflineValue();
    };
    offlineFiles->startPurgingExpiredOfflineAttachments();
    offlineFiles->waitUntilCleanupsAreDone();

    // No time limit: nothing goes.
    setPolicy(u"5"_s);
    stateAfterBecomingActive();
    for (const auto& [name, attachment] : byName)
        EXPECT_EQ(offline(attachment->objectID()), std::optional<bool>(true)) << name.toStdString();
    EXPECT_EQ(offline(orphanId), std::optional<bool>(true));

    // Kept 30 days: the files of 40 days ago go; the message's own stays on the device.
    setPolicy(u"2"_s);
    stateAfterBecomingActive();
    EXPECT_EQ(offline(byName[u"notes.txt"_s]->objectID()), std::optional<bool>(false));
    EXPECT_EQ(offline(byName[u"photo.png"_s]->objectID()), std::optional<bool>(true));
    EXPECT_EQ(offline(byName[u"data.bin"_s]->objectID()), std::optional<bool>(true));
    EXPECT_EQ(offline(orphanId), std::nullopt);

    // Not allowed: every offline file with a received date goes; the undated one stays.
    setPolicy(u"1"_s);
    stateAfterBecomingActive();
    EXPECT_EQ(offline(byName[u"photo.png"_s]->objectID()), std::optional<bool>(false));
    EXPECT_EQ(offline(byName[u"data.bin"_s]->objectID()), std::optional<bool>(true));
    stack->unregisterForSaveMerges();
}

TEST_F(AttachmentOfflineFilesSogo, MarkingChecksThePolicyAndTheSpaceAndUnmarkingAsksForOrphans) {
    const auto stack = StoreStack::sharedInstance();
    stack->registerForSaveMerges();
    const auto context = stack->managedObjectContext();
    const auto message = sentAndSynced(context);
    ASSERT_TRUE(message);
    std::map<QString, std::shared_ptr<FileAttachment>> byName;
    for (const auto& attachment : message->fileAttachments())
        byName[attachment->displayName()] = attachment;
    const fnd::Date now = fnd::Date::now();
    byName[u"notes.txt"_s]->setDateTimeReceived(*DateCalculation::dateByAddingDaysToDateInCalendar(-61, now));
    byName[u"data.bin"_s]->setDateTimeReceived(*DateCalculation::dateByAddingDaysToDateInCalendar(-70, now));
    byName[u"photo.png"_s]->setDateTimeReceived(*DateCalculation::dateByAddingDaysToDateInCalendar(-1, now));
    ASSERT_TRUE(context->save());

    // The checks alone: policy refusals first, then the space of what is still to be downloaded.
    using Code = ErrorOfflineAttachments::Code;
    const fnd::Date sixty = *DateCalculation::dateByAddingDaysToDateInCalendar(-60, now);
    struct CheckCase {
        QStringList names;
        std::optional<fnd::Date> expiration;
        quint64 free;
        std::optional<qint64> code;
    };
    for (const CheckCase& c :
         {CheckCase{{u"notes.txt"_s}, sixty, 1u << 30, Code::OfflineDocumentPolicyAttachmentExpired},
          CheckCase{{u"notes.txt"_s, u"data.bin"_s},
                    sixty,
                    1u << 30,
                    Code::OfflineDocumentPolicyMultipleAttachmentExpired},
          CheckCase{{u"notes.txt"_s, u"photo.png"_s},
                    sixty,
                    1u << 30,
                    Code::OfflineDocumentPolicyAttachmentExpired},
          CheckCase{{u"photo.png"_s}, sixty, 1u << 30, std::nullopt},
          CheckCase{{u"notes.txt"_s, u"data.bin"_s}, std::nullopt, 1u << 30, std::nullopt},
          CheckCase{{u"photo.png"_s, u"data.bin"_s},
                    std::nullopt,
                    1000,
                    Code::NotEnoughFreeSpaceForMarkingAttachmentOffline}}) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        OfflineAttachmentActions::Attachments chosen;
        for (const QString& name : c.names)
            chosen.push_back(byName[name]);
        const auto error = OfflineAttachmentActions::markingError(chosen, c.expiration, c.free);
        EXPECT_EQ(error ? std::optional<qint64>(error->code()) : std::nullopt, c.code);
    }

    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    window->makeKeyAndVisible();
    auto screen = std::make_shared<ui::ViewController>();
    window->setRootViewController(screen);
    window->layoutIfNeeded();
    const auto alertShown = [&]() -> std::shared_ptr<ui::AlertController> {
        auto* presented = screen->presentedViewController();
        return presented ? std::dynamic_pointer_cast<ui::AlertController>(presented->shared_from_this())
                         : nullptr;
    };
    const auto dismiss = [&] {
        screen->dismissViewControllerAnimated(false);
        testsupport::drainMainQueue();
    };

    // Kept 60 days: the refusals, and nothing marked.
    setPolicy(u"3"_s);
    struct Refusal {
        QStringList names;
        QString title;
        QString message;
    };
    for (const Refusal& r :
         {Refusal{{u"notes.txt"_s}, u"Can't Save File"_s, u"The attachment is more than 60 days old."_s},
          Refusal{{u"notes.txt"_s, u"data.bin"_s},
                  u"Can't Save Files"_s,
                  u"Atleast one attachment is more than 60 days old."_s},
          Refusal{{u"notes.txt"_s, u"photo.png"_s},
                  u"Can't Save File"_s,
                  u"The attachment is more than 60 days old."_s}}) {
        SCOPED_TRACE(r.title.toStdString());
        OfflineAttachmentActions::Attachments chosen;
        for (const QString& name : r.names)
            chosen.push_back(byName[name]);
        OfflineAttachmentActions::markAttachmentsAsOffline(*screen, chosen, *attachments->changes,
                                                           *attachments->downloads);
        const auto alert = alertShown();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), r.title);
        EXPECT_EQ(alert->message(), r.message);
        for (const auto& attachment : chosen)
            EXPECT_FALSE(attachment->isMarkedForOfflineValue());
        if (r.names.size() == 1)
            uitest::saveScreenshot(*window, u"offline_cannot_save_alert"_s);
        dismiss();
    }

    // No time limit: both are marked, saved, and downloaded from the server with the bytes sent.
    setPolicy(u"5"_s);
    OfflineAttachmentActions::markAttachmentsAsOffline(*screen,
                                                       {byName[u"photo.png"_s], byName[u"data.bin"_s]},
                                                       *attachments->changes, *attachments->downloads);
    EXPECT_FALSE(alertShown());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto reader = ManagedObjectContextUtils::createContext();
            for (const QString& name : {u"photo.png"_s, u"data.bin"_s}) {
                const auto fresh = std::dynamic_pointer_cast<FileAttachment>(
                    reader->existingObjectWithID(byName[name]->objectID()));
                if (!fresh || !fresh->isMarkedForOfflineValue() ||
                    !fresh->downloadDidCompleteSucessfullyValue())
                    return false;
            }
            return true;
        },
        120));

    // Unmarking a file whose message exists: at once, and the attachment stays.
    OfflineAttachmentActions::markAttachmentsAsNotOffline(*screen, {byName[u"photo.png"_s]},
                                                          attachments->changes);
    EXPECT_FALSE(alertShown());
    EXPECT_FALSE(byName[u"photo.png"_s]->isMarkedForOfflineValue());
    EXPECT_FALSE(byName[u"photo.png"_s]->isDeleted());

    // A file whose message is gone: asked first, deleted after "Remove File", then the completion.
    auto orphan =
        FileAttachment::createWithData("kept offline\n", u"orphan.txt"_s, QString(), false, u"text/plain"_s,
                                       byName[u"notes.txt"_s]->exchangeAccount(), std::nullopt, context);
    orphan->setIsMarkedForOfflineValue(true);
    ASSERT_TRUE(context->save());
    const auto orphanId = orphan->objectID();
    bool completed = false;
    OfflineAttachmentActions::markAttachmentsAsNotOffline(*screen, {orphan}, attachments->changes,
                                                          [&] { completed = true; });
    const auto question = alertShown();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), u"Remove Offline File?"_s);
    uitest::saveScreenshot(*window, u"offline_remove_question_alert"_s);
    ASSERT_EQ(question->actions().size(), 2u);
    EXPECT_EQ(question->actions()[0]->title(), u"Remove File"_s);
    uitest::tap(*question->buttonForAction(*question->actions()[0]));
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
    EXPECT_FALSE(ManagedObjectContextUtils::createContext()->existingObjectWithID(orphanId));
    stack->unregisterForSaveMerges();
}

TEST_F(AttachmentOfflineFilesSogo, TheSettingsRowShowsTheirSizeAndRemovesThemAll) {
    const auto stack = StoreStack::sharedInstance();
    stack->registerForSaveMerges();
    const auto context = stack->managedObjectContext();
    const auto message = sentAndSynced(context);
    ASSERT_TRUE(message);
    std::vector<store::ManagedObjectID> marked;
    OfflineAttachmentActions::Attachments toMark;
    for (const auto& attachment : message->fileAttachments())
        if (attachment->displayName() != u"notes.txt"_s) {
            toMark.push_back(attachment);
            marked.push_back(attachment->objectID());
        }
    ASSERT_EQ(toMark.size(), 2u);
    const auto offlineInStore = [&](const store::ManagedObjectID& id) {
        const auto fresh = std::dynamic_pointer_cast<FileAttachment>(
            ManagedObjectContextUtils::createContext()->existingObjectWithID(id));
        return fresh && fresh->isMarkedForOfflineValue() && fresh->downloadDidCompleteSucessfullyValue();
    };
    auto holder = std::make_shared<ui::ViewController>();
    {
        auto marking = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        marking->setRootViewController(holder);
        marking->makeKeyAndVisible();
        OfflineAttachmentActions::markAttachmentsAsOffline(*holder, toMark, *attachments->changes,
                                                           *attachments->downloads);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return std::all_of(marked.begin(), marked.end(), offlineInStore); }, 120));
    }

    SettingsScreens screens = settingstest::accountSettingsScreens();
    screens.offlineFiles.allowed = &FileAttachmentStateManager::isOfflineDocumentAllowed;
    screens.offlineFiles.purgeAll = [this](std::function<void()> done) {
        offlineFiles->purgeAllOfflineFilesWithCompletionBlock(std::move(done));
    };
    const auto mailRows = [&](SettingsViewController& screen) { return screen.rows(SettingsSection::Mail); };
    const auto has = [](const std::vector<SettingsRow>& rows, SettingsRow row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };

    // Not allowed by the policy: no row.
    setPolicy(u"1"_s);
    {
        auto screen = std::make_shared<SettingsViewController>(context, screens);
        auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->setRootViewController(std::make_shared<AppNavigationController>(screen));
        window->makeKeyAndVisible();
        screen->updateSettings();
        EXPECT_FALSE(has(mailRows(*screen), SettingsRow::OfflineStorage));
    }
    setPolicy(u"5"_s);

    const QString size = FileAttachment::totalOfflineFileAttachmentSizeForAccount(
        TKExchangeAccount::findWithAccountId(accountId, context));
    ASSERT_NE(size, u"0 MB"_s);
    // The phone's sheet removes them; the tablet's popover shows before and is cancelled.
    for (const auto& look : {uitest::kScreenLooks[1], uitest::kScreenLooks[0]}) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp setUp(look);
        auto screen = std::make_shared<SettingsViewController>(context, screens);
        const auto shown = std::make_shared<ui::Window>(QRectF(QPointF(), look.screenSize()));
        ui::Window& window = *shown;
        window.setRootViewController(std::make_shared<AppNavigationController>(screen));
        window.makeKeyAndVisible();
        screen->updateSettings();
        const auto rows = mailRows(*screen);
        ASSERT_TRUE(has(rows, SettingsRow::OfflineStorage));
        const ui::IndexPath path{
            qsizetype(SettingsSection::Mail),
            qsizetype(std::find(rows.begin(), rows.end(), SettingsRow::OfflineStorage) - rows.begin())};
        screen->tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        window.layoutIfNeeded();
        ui::TableViewCell& cell = screen->cellForRow(SettingsRow::OfflineStorage);
        EXPECT_EQ(cell.textLabel()->text(), u"Offline Files"_s);
        EXPECT_EQ(cell.detailTextLabel()->text(), size);
        EXPECT_EQ(cell.detailTextLabel()->textColor(), ColorUtils::AppPrimaryActionColor());
        EXPECT_EQ(cell.selectionStyle(), ui::TableViewCellSelectionStyle::Default);
        uitest::tap(cell);
        ASSERT_TRUE(maillist_driving::waitForSheet(window));
        CustomActionSheet* sheet = maillist_driving::shownSheet(window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), u"Attachments that were saved as Offline Files are using "_s + size +
                                      u" of storage on your device."_s);
        EXPECT_EQ(maillist_driving::sheetTitles(window), QStringList{u"Remove All Offline Files"_s});
        EXPECT_EQ(sheet->popoverController() != nullptr, look.idiom == ui::UserInterfaceIdiom::Pad);
        uitest::saveScreenshot(window, u"settings-offline-files-sheet-"_s + look.name());
        if (look.idiom == ui::UserInterfaceIdiom::Pad) {
            sheet->cancelActionSheet();
            testsupport::drainMainQueue();
            EXPECT_TRUE(std::all_of(marked.begin(), marked.end(), offlineInStore)) << "cancelled: kept";
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(window, u"Remove All Offline Files"_s));
        offlineFiles->waitUntilCleanupsAreDone();
        ASSERT_TRUE(testsupport::waitUntil([&] { return cell.detailTextLabel()->text() == u"0 MB"_s; }));
        for (const auto& id : marked) {
            const auto fresh = std::dynamic_pointer_cast<FileAttachment>(
                ManagedObjectContextUtils::createContext()->existingObjectWithID(id));
            ASSERT_TRUE(fresh) << "a file of a message that exists is kept";
            EXPECT_FALSE(fresh->isMarkedForOfflineValue());
        }
        EXPECT_EQ(cell.detailTextLabel()->textColor(), ColorUtils::AppDisabledActionColor());
        EXPECT_EQ(cell.selectionStyle(), ui::TableViewCellSelectionStyle::None);
        window.layoutIfNeeded();
        uitest::saveScreenshot(window, u"settings-offline-files-none"_s);
        uitest::tap(cell);
        testsupport::drainMainQueue();
        EXPECT_EQ(maillist_driving::shownSheet(window), nullptr) << "nothing to remove: nothing offered";
    }
    stack->unregisterForSaveMerges();
}

TEST_F(AttachmentOfflineFilesSogo, TheBrowserFollowsThePolicyInItsBarTitleAndLists) {
    // The case's mail with its files (an empty list shows the placeholder without any bar), one of
    // them an offline file.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto message = sentAndSynced(context);
    ASSERT_TRUE(message);
    for (const auto& attachment : message->fileAttachments())
        if (attachment->displayName() == u"notes.txt"_s)
            attachment->setIsMarkedForOfflineValue(true);
    ASSERT_TRUE(context->save());
    const auto policyLabel = [](FileAttachmentTableViewController& browser) -> ui::Label* {
        FolderStatusToolbarController* status = browser.statusToolbarController();
        const auto item = status ? status->statusLabel() : nullptr;
        return item ? dynamic_cast<ui::Label*>(item->customView().get()) : nullptr;
    };
    struct Case {
        const char* value;
        QString days; // empty: no bar
        bool segment;
    };
    const Case cases[] = {{"2", u"30 days"_s, true},
                          {"3", u"60 days"_s, true},
                          {"4", u"90 days"_s, true},
                          {"5", QString(), true},
                          {"1", QString(), false}};
    for (const auto& look : {uitest::kScreenLooks[0], uitest::kScreenLooks[3]}) {
        uitest::LookSetUp setUp(look);
        for (const Case& c : cases) {
            if (look.largestText && std::string_view(c.value) != "3")
                continue;
            SCOPED_TRACE(std::string(c.value) + " " + look.name().toStdString());
            setPolicy(QString::fromLatin1(c.value));
            auto browser = std::make_shared<FileAttachmentTableViewController>(
                accountId, FileAttachmentTableViewController::Normal, *attachments);
            auto navigation = std::make_shared<AppNavigationController>(browser);
            auto window = std::make_shared<ui::Window>(QRectF(QPointF(), look.screenSize()));
            window->setRootViewController(navigation);
            window->makeKeyAndVisible();
            window->layoutIfNeeded();
            testsupport::drainMainQueue();
            window->layoutIfNeeded();
            EXPECT_EQ(navigation->isToolbarHidden(), c.days.isEmpty());
            ui::Label* line = policyLabel(*browser);
            EXPECT_EQ(line ? line->text() : QString(),
                      c.days.isEmpty() ? QString()
                                       : u"Your company restricts saving offline files to "_s + c.days +
                                             u" from when you received the email."_s);
            // Wrapped within the bar (16 points in from each side at least), all of it shown.
            if (line && line->window()) {
                const QRectF shown = line->convertRectToView(line->bounds(), nullptr);
                EXPECT_GE(shown.left(), 15.5);
                EXPECT_LE(shown.right(), look.screenSize().width() - 15.5);
                EXPECT_GE(shown.height() + 0.5, line->sizeThatFits(QSizeF(shown.width(), 0)).height());
            }
            EXPECT_EQ(!browser->attachmentSegmentButton()->isHidden(), c.segment);
            if (!c.segment) {
                auto* title =
                    dynamic_cast<NavigationItemTitleControl*>(browser->navigationItem().titleView().get());
                ASSERT_TRUE(title);
                EXPECT_EQ(title->majorLabel()->text(), u"Attachments"_s);
            }
            if (std::string_view(c.value) == "3")
                uitest::saveScreenshot(*window, u"attachments_browser_policy_60_days_"_s + look.name());
        }
    }

    // Allowed, the Offline list in edit mode; the policy turns offline files off and the application
    // becomes active: edit mode ends, Recent Files is shown, the segment goes.
    setPolicy(u"5"_s);
    auto browser = std::make_shared<FileAttachmentTableViewController>(
        accountId, FileAttachmentTableViewController::Normal, *attachments);
    auto navigation = std::make_shared<AppNavigationController>(browser);
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ui::SegmentedControl* segment = browser->attachmentSegmentButton();
    const QRectF frame = segment->convertRectToView(segment->bounds(), nullptr);
    uitest::tapAt(*window, QPointF(frame.left() + frame.width() * 0.75, frame.center().y()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return browser->list() == FileAttachmentTableViewController::OfflineFiles; }));
    window->layoutIfNeeded();
    const auto select = browser->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(select && select->isEnabled() && select->barView());
    uitest::tap(*select->barView());
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->editToolbarController().editMode(); }));
    setPolicy(u"1"_s);
    fnd::NotificationCenter::defaultCenter().post(
        fnd::Notification{QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !browser->editToolbarController().editMode(); }));
    EXPECT_EQ(browser->list(), FileAttachmentTableViewController::RecentFiles);
    EXPECT_TRUE(segment->isHidden());
}

} // namespace offline_files_sogo_test
