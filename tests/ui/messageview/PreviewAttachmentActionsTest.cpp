// The document preview's row actions over a real store (SQLite): the row as the toolbar sees it,
// the offline switch written to the store, and attaching to a message: a copy of the row handed to
// the message chooser, into a new message or a reply-all, and deleted again when the chooser is
// cancelled; a mark the store cannot save is taken back and told. The message chooser and the compose
// screens are recording stand-ins in the attachment screens' services.
#include "ui/attachments/PreviewAttachmentActions.h"

#include "MessageViewFixture.h"
#include "StoreWriteLock.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/ui/AlertController.h"
#include "ui/attachments/AttachmentDownloads.h"

#include <gtest/gtest.h>

namespace preview_attachment_actions_test {

using namespace Qt::StringLiterals;

// Downloads that only count what was asked.
struct RecordingDownloads : AttachmentDownloads {
    int started = 0;
    fnd::ObserverToken observeQueue(std::function<void()>) override { return {}; }
    std::vector<OperationPtr> operations() override { return {}; }
    void startDownload(const std::shared_ptr<FileAttachment>&) override { ++started; }
    void cancel(const OperationPtr&) override {}
};

class PreviewAttachmentActionsTest : public messageviewtest::MessageViewFixture {
protected:
    std::shared_ptr<FileAttachment> storedAttachment() {
        auto item = message(u"withfile"_s);
        auto attachment = FileAttachment::createWithData("the plan", u"plan.txt"_s, QString(), false,
                                                         u"text/plain"_s, account_, std::nullopt, context_);
        EXPECT_TRUE(attachment);
        item->addFileAttachmentsObject(attachment);
        EXPECT_TRUE(context_->save());
        return attachment;
    }
    qint64 attachmentRows() { return countRows(u"FileAttachment"_s); }
};

TEST_F(PreviewAttachmentActionsTest, TheRowAndTheOfflineSwitchAreTheStores) {
    const auto attachment = storedAttachment();
    PreviewAttachmentActions actions(*recorded.kit.attachments, context_);
    auto row = actions.row(attachment->objectID());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->deleted);
    EXPECT_FALSE(row->markedForOffline);
    auto screen = std::make_shared<ui::ViewController>();
    window->setRootViewController(screen);
    actions.markOffline(*screen, attachment->objectID());
    EXPECT_TRUE(actions.row(attachment->objectID())->markedForOffline);
    EXPECT_EQ(query(u"SELECT isMarkedForOffline FROM FileAttachment"_s),
              (std::vector<QStringList>{{u"1"_s}}));
    int removed = 0;
    actions.markNotOffline(*screen, attachment->objectID(), [&] { ++removed; });
    EXPECT_FALSE(actions.row(attachment->objectID())->markedForOffline);
    EXPECT_EQ(removed, 0) << "the message is there: nothing was removed";
    // A row that is gone.
    const auto id = attachment->objectID();
    context_->deleteObject(attachment);
    ASSERT_TRUE(context_->save());
    EXPECT_FALSE(actions.row(id));
}

// A mark the store cannot save (another process holds the store file's write lock) is taken back
// and told; the row stays as it was, and nothing is downloaded for it.
TEST_F(PreviewAttachmentActionsTest, AMarkTheStoreCannotSaveIsTakenBackAndTold) {
    const auto attachment = storedAttachment();
    auto downloads = std::make_shared<RecordingDownloads>();
    AttachmentServices services = *recorded.kit.attachments;
    services.downloads = downloads;
    PreviewAttachmentActions actions(services, context_);
    auto screen = std::make_shared<ui::ViewController>();
    window->setRootViewController(screen);
    {
        testsupport::StoreWriteLock lock(stack_->storePath());
        actions.markOffline(*screen, attachment->objectID());
    }
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(
        screen->presentedViewController() ? screen->presentedViewController()->shared_from_this() : nullptr);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Couldn't Save the Change"_s);
    EXPECT_EQ(alert->message(),
              u"The change could not be stored on this device; the files show as they are."_s);
    EXPECT_FALSE(attachment->isMarkedForOfflineValue());
    EXPECT_FALSE(actions.row(attachment->objectID())->markedForOffline);
    EXPECT_EQ(query(u"SELECT isMarkedForOffline FROM FileAttachment"_s),
              (std::vector<QStringList>{{u"0"_s}}));
    EXPECT_EQ(downloads->started, 0);
}

TEST_F(PreviewAttachmentActionsTest, AttachingHandsACopyToTheChooserAndCancelDeletesIt) {
    const auto attachment = storedAttachment();
    ASSERT_EQ(attachmentRows(), 1);
    std::optional<AttachmentServices::MessageChoice> picker;
    std::shared_ptr<FileAttachment> offered;
    AttachmentServices services = *recorded.kit.attachments;
    services.selectMessage = [&](const QString& accountId, const std::shared_ptr<FileAttachment>& file,
                                 AttachmentServices::MessageChoice callbacks) {
        EXPECT_EQ(accountId, account_->accountId());
        offered = file;
        picker = std::move(callbacks);
    };
    std::vector<std::pair<QString, std::vector<std::shared_ptr<FileAttachment>>>> composed;
    services.composeWithAttachments = [&](const std::shared_ptr<MessageItem>& message,
                                          const std::vector<std::shared_ptr<FileAttachment>>&) {
        composed.emplace_back(u"new"_s, message->nonInlineAttachments());
    };
    services.replyAllWithAttachments = [&](const std::shared_ptr<MessageItem>& message,
                                           const std::vector<std::shared_ptr<FileAttachment>>& more) {
        composed.emplace_back(message->itemId(), more);
    };
    PreviewAttachmentActions actions(services, context_);
    auto screen = std::make_shared<ui::ViewController>();
    window->setRootViewController(screen);

    struct Case {
        const char* answer;
        QString composedAs; // empty: cancelled
    };
    const auto existing = message(u"answered"_s);
    const Case cases[] = {{"new message", u"new"_s}, {"reply", u"answered"_s}, {"cancel", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        picker.reset();
        offered.reset();
        composed.clear();
        actions.attachToMessage(*screen, attachment->objectID());
        ASSERT_TRUE(picker && offered);
        EXPECT_NE(offered, attachment);
        EXPECT_EQ(offered->displayName(), u"plan.txt"_s);
        if (c.composedAs == u"new"_s)
            picker->newMessage();
        else if (!c.composedAs.isEmpty())
            picker->existingMessage(existing);
        else
            picker->cancelled();
        if (c.composedAs.isEmpty()) {
            EXPECT_TRUE(composed.empty());
            EXPECT_TRUE(offered->isDeleted());
        } else {
            ASSERT_EQ(composed.size(), 1u);
            EXPECT_EQ(composed[0].first, c.composedAs);
            ASSERT_EQ(composed[0].second.size(), 1u);
            EXPECT_EQ(composed[0].second[0], offered);
        }
    }
    // The row the preview shows is never the one handed over.
    EXPECT_FALSE(attachment->isDeleted());
    context_->rollback();
}

} // namespace preview_attachment_actions_test
