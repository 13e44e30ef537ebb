// The document preview's row actions over a real store (SQLite): the row as the toolbar sees it,
// the offline switch written to the store, and attaching to a message: a copy of the row handed to
// the message chooser, into a new message or a reply-all, and deleted again when the chooser is
// cancelled. The shell's chooser and compose screens are recording stand-ins.
#include "ui/attachments/PreviewAttachmentActions.h"

#include "MessageViewFixture.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"

#include <gtest/gtest.h>

namespace preview_attachment_actions_test {

using namespace Qt::StringLiterals;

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
