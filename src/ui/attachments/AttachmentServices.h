// What the attachment screens (the attachment table of the message and event screens, the
// attachments browser, compose's attachment entries and the document previews' row actions) ask of
// the rest of the application, passed to their constructors. The application's composition builds it
// once; a screen hands it on to the attachment screens it opens.
//
// - mainContext: the store's main context, where the browser lists and the row actions look rows up.
// - loggedOnAccountId: the account the browser's files go to a message of.
// - downloads: the download queue the rows follow and start downloads in.
// - changes: the store writes behind the screens' controls; a screen shows the failure of one.
// - previews: what the document previews a screen opens are given.
// - messageScreen (the message screen's area): the screen of a stored message ("View Original
//   Email"), or of a mail read from an attached file (`throwaway`: deleted from its context when the
//   screen goes). Null: nothing opens.
// - composeWithAttachments / replyAllWithAttachments (the compose screens): a new message or a reply
//   to all with the files attached, presented by the shell. Empty: nothing is composed.
// - selectMessage (the mail list's message chooser): where a previewed file goes, a new message or an
//   existing one; empty: the file goes into a new message.
// - importSettings (the settings area): this application's settings file attached to a mail, with
//   the sender's address, imported with its confirmation presented from the screen.
// - mailListModel (the mail list's model services): what the browser's message chooser lists and
//   searches mail with. Null: the chooser lists nothing.
// - contactScreen (the contacts area): a new contact screen, for a contact card's preview. Empty: a
//   card cannot be previewed (the cannot-preview alert).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "ui/documentpreview/DocumentPreviewServices.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class AttachmentDownloads;
class FileAttachment;
class ContactViewController;
class MessageItem;
struct MailListScreens;
class TKExchangeAccount;
namespace ui {
class ViewController;
}

// The store writes of the attachment screens. Each saves the context of the objects it changes; a
// save that fails is logged and every unsaved change of that context taken back, and the error is
// answered (the screen tells the user).
class AttachmentChanges {
public:
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;
    virtual ~AttachmentChanges() = default;
    // Marks the attachments for offline use.
    virtual fnd::Status markOffline(const Attachments& attachments) = 0;
    // Unmarks them, and deletes those that nothing refers to any more (no message, no event).
    virtual fnd::Status unmarkOffline(const Attachments& attachments) = 0;
    // Takes the mark off one whose download was cancelled; the attachment stays (saved when it was
    // marked).
    virtual fnd::Status clearOfflineMark(const std::shared_ptr<FileAttachment>& attachment) = 0;
    // The sort of the account's attachments browser (the attachment attribute, the direction).
    virtual fnd::Status setBrowserSort(TKExchangeAccount& account, const QString& sortKey,
                                       bool ascending) = 0;
};

// AttachmentChanges on the objects' own contexts.
class StoredAttachmentChanges : public AttachmentChanges {
public:
    fnd::Status markOffline(const Attachments& attachments) override;
    fnd::Status unmarkOffline(const Attachments& attachments) override;
    fnd::Status clearOfflineMark(const std::shared_ptr<FileAttachment>& attachment) override;
    fnd::Status setBrowserSort(TKExchangeAccount& account, const QString& sortKey, bool ascending) override;
};

struct AttachmentServices {
    using ScreenPtr = std::shared_ptr<ui::ViewController>;
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;

    std::function<store::ManagedObjectContextPtr()> mainContext;
    std::function<QString()> loggedOnAccountId;
    std::shared_ptr<AttachmentDownloads> downloads;
    std::shared_ptr<AttachmentChanges> changes;
    DocumentPreviewServices previews;

    std::function<ScreenPtr(const std::shared_ptr<MessageItem>& message,
                            const store::ManagedObjectContextPtr& context,
                            const std::shared_ptr<TKExchangeAccount>& account, bool throwaway)>
        messageScreen;

    std::function<void(const std::shared_ptr<MessageItem>& message, const Attachments& attachments)>
        composeWithAttachments;
    std::function<void(const std::shared_ptr<MessageItem>& message, const Attachments& attachments)>
        replyAllWithAttachments;
    struct MessageChoice {
        std::function<void()> newMessage;
        std::function<void(const std::shared_ptr<MessageItem>& message)> existingMessage;
        std::function<void()> cancelled;
    };
    std::function<void(const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                       MessageChoice choice)>
        selectMessage;

    using SettingsImport = std::function<void(const QByteArray& data, const QString& senderAddress,
                                              const std::shared_ptr<ui::ViewController>& presenter,
                                              const std::shared_ptr<TKExchangeAccount>& account)>;
    SettingsImport importSettings;
    std::shared_ptr<const MailListScreens> mailListModel;
    std::function<std::shared_ptr<ContactViewController>()> contactScreen;
    // The shell's switch between its screens, held while the list edits or its sort picker shows.
    std::function<void(bool locked)> switchLock;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13] = *this;
        list(u"mainContext", mainContext);
        list(u"loggedOnAccountId", loggedOnAccountId);
        list(u"downloads", downloads);
        list(u"changes", changes);
        list(u"previews", previews);
        list(u"messageScreen", messageScreen);
        list(u"composeWithAttachments", composeWithAttachments);
        list(u"replyAllWithAttachments", replyAllWithAttachments);
        list(u"selectMessage", selectMessage);
        list(u"importSettings", importSettings);
        list(u"mailListModel", mailListModel);
        list(u"contactScreen", contactScreen);
        list(u"switchLock", switchLock);
    }
};

// The message screen of a mail attached to another (a list's attached mail, thrown away when it
// closes), made by the services' messageScreen; null when they have none.
std::function<AttachmentServices::ScreenPtr(const std::shared_ptr<MessageItem>& message,
                                            const store::ManagedObjectContextPtr& context,
                                            const std::shared_ptr<TKExchangeAccount>& account)>
attachedMailScreenOpener(std::shared_ptr<const AttachmentServices> attachments);

// The alert of a store write that failed ("Couldn't Save the Change"), presented from the screen and
// logged with the error.
void presentAttachmentChangeFailedAlert(ui::ViewController& screen, const fnd::Error& error);
