// The message chooser of an opened file: a mail list of the account under a prompt panel, where the
// user answers whether the waiting files go out in a new message (the panel's New Message) or as
// attachments of a reply to a message of the mailbox (a tap on it; a conversation of two or more
// messages first opens its own chooser pushed on the same navigation). Cancel dismisses the chooser.
// The chooser only reports the answer through its callbacks; whoever presented it dismisses it.
// No edit mode, no swipes; the bottom bar holds the status line only. Main thread only.
#pragma once

#include "ui/maillist/MessageFolderViewController.h"

#include <functional>
#include <memory>
#include <vector>

class FileAttachment;
class SelectMessageForReplyView;

class SelectMessageForReplyViewController : public MessageFolderViewController {
public:
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;
    // Each one optional.
    struct Callbacks {
        std::function<void(SelectMessageForReplyViewController& chooser, const Attachments& attachments)>
            newMessage;
        std::function<void(SelectMessageForReplyViewController& chooser, const MessagePtr& message,
                           const Attachments& attachments)>
            existingMessage;
        // Once the chooser's navigation has been dismissed.
        std::function<void()> cancelled;
    };

    SelectMessageForReplyViewController(const QString& accountId, Attachments attachments,
                                        Callbacks callbacks, const MailListScreens& services);

    // Full screen on the phone, a page sheet elsewhere (for the AppNavigationController carrying it).
    static ui::ModalPresentationStyle presentationStyleForSelectMessageViewController();

    const Attachments& attachments() const { return attachments_; }
    SelectMessageForReplyView* selectMessageView();

    void onCancel();
    void onComposeButtonSelected();
    void didSelectExistingMessage(const MessagePtr& message);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void displayMessage(const MessagePtr& message, const QString& title, bool addUpDownController) override;

protected:
    std::shared_ptr<MessageFolderStatusToolbarController> makeStatusToolbarController() override;
    bool allowsEditing() const override { return false; }

private:
    Attachments attachments_;
    Callbacks callbacks_;
    std::shared_ptr<SelectMessageForReplyView> selectMessageView_;
    std::shared_ptr<ui::View> messageFolderView_;
};
