// One URL handed to the mail client by another application, from its arrival to the end of its
// workflow. The scheme chooses the workflow:
//   "file"                        a file: a copy of it goes into the attachment store, the user picks
//                                 a message for it (or a new one), the compose screen opens;
//   "tvninternalmail"             a package of the companion notes application on the pasteboard the
//                                 fragment names becomes a new message;
//   "tvnmail"                     a mail link (TvnMailUrlParser), or, with the host "attachFiles", the
//                                 file-sharing application's answer;
//   "tvnmailex", "tvnmailex2"     a message prepared on a named pasteboard (PasteboardMessage.h);
//   anything else                 ends at once.
// Every workflow ends with exactly one didCompleteOpenUrlWorkflowWithHandler to the delegate, which
// keeps the handler until then. Main thread only.
//
// Files are copied, never moved: only a regular file of a disk (HandedOverFile.h: no link, folder,
// device or file of the kernel's own file systems) of at most the account's attachment bound is
// taken, checked by its descriptor; it is copied on a worker (a busy overlay shows when that takes
// a moment), the sender's file stays where it is, and a cancelled pick deletes the copy and its
// attachment row. A refusal says why in its alert (too large, a system file, unreadable).
#pragma once

#include "app/openurl/HandedOverFile.h"
#include "app/openurl/PasteboardMessage.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Url.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class FileAttachment;
class StatusView;
class MessageItem;
class OpenURLHandler;
class TNNotesSharingPackage;
class TKExchangeAccount;
struct ShellServices;

class OpenUrlHandlerDelegate {
public:
    virtual ~OpenUrlHandlerDelegate() = default;
    virtual void didCompleteOpenUrlWorkflowWithHandler(const std::shared_ptr<OpenURLHandler>& handler) = 0;
};

class OpenURLHandler : public TekuMailPasteboardMessageParserDelegate,
                       public std::enable_shared_from_this<OpenURLHandler> {
public:
    // The user default naming the management companion app's bundle identifier (the override of the
    // pasteboard hand-over); its default value when unset.
    static constexpr auto kManagementAppBundleIdKey = u"VesquorManagementAppBundleId";
    static constexpr auto kDefaultManagementAppBundleId = u"com.tovrin.tekuhome";
    static constexpr auto kNotesPackageType = u"com.tovrin.NotesDataSharing.DataPackage";

    // `shell`: the shell's functions the workflows end in (the message picker, compose, the
    // file-sharing answer, the settings export, alerts); none: an empty set.
    static std::shared_ptr<OpenURLHandler> create(fnd::Url url, QString sourceApplicationBundleId,
                                                  QString accountId,
                                                  std::weak_ptr<OpenUrlHandlerDelegate> delegate,
                                                  store::ManagedObjectContextPtr managedObjectContext,
                                                  std::shared_ptr<const ShellServices> shell);

    void process();

    const std::optional<fnd::Url>& url() const { return url_; }
    const QString& sourceApplicationBundleId() const { return sourceApplicationBundleId_; }
    const QString& accountId() const { return accountId_; }
    const QString& displayName() const { return displayName_; }
    quint64 attachmentSize() const { return attachmentSize_; }
    const std::optional<QString>& attachmentSha256() const { return attachmentSha256_; }
    const QString& relativeFilePath() const { return relativeFilePath_; }
    const std::shared_ptr<TekuMailPasteboardMessageParser>& pasteboardMessageParser() const {
        return parser_;
    }
    // The attachment row made for the message picker (null before).
    const std::shared_ptr<FileAttachment>& pickerAttachment() const { return pickerAttachment_; }

    static QString managementAppBundleId();
    void showAttachmentNotProcessedError();

    // The message picker's answers.
    void didSelectNewMessageForAttachments(const std::vector<std::shared_ptr<FileAttachment>>& attachments);
    void didSelectExistingMessage(const std::shared_ptr<MessageItem>& message,
                                  const std::vector<std::shared_ptr<FileAttachment>>& attachments);
    void didCancelMessageSelection();

    void onPasteboardReaderCompletedProcessing(const std::shared_ptr<TekuMailPasteboardMessageParser>& parser,
                                               const store::ManagedObjectID& messageItemObjectId) override;
    void onPasteboardReaderCompletedWithError(const std::shared_ptr<TekuMailPasteboardMessageParser>& parser,
                                              const fnd::Error& error) override;

    // The message of a notes package in the context (subject, HTML body with the signature,
    // recipients, and the attachments when allowed). Nothing saved.
    static std::shared_ptr<MessageItem>
    messageItemFromTekuNotesSharingPackage(const TNNotesSharingPackage& package, const QString& accountId,
                                           const store::ManagedObjectContextPtr& context,
                                           bool allowAttachments);

private:
    OpenURLHandler() = default;
    void processAsFileAttachment();
    void processTvnInternalMailUrl();
    void processAsTvnMailToUrl();
    void processTvnMailToExSchemeOverrideZUL(bool overrideZUL);
    void presentSelectMessageViewController();
    void presentComposeMessage(const std::shared_ptr<MessageItem>& message,
                               const std::vector<std::shared_ptr<FileAttachment>>& additionalAttachments,
                               const std::optional<fnd::Url>& sendReturnUrl,
                               const std::optional<fnd::Url>& cancelReturnUrl);
    void failFileHandOver();
    // The copy's end, on the main queue.
    void fileCopied(const HandedOverFile::Copied& copied, const QString& absolute, const QString& relative,
                    qint64 maxBytes);
    // The alert with the refusal's reason, and the end of the workflow.
    void refuseFileHandOver(HandedOverFile::Refusal refusal, qint64 maxBytes);
    void showBusyOverlay();
    void hideBusyOverlay();
    // How long a copy runs before the busy overlay shows.
    static constexpr double kBusyOverlayDelay = 0.3;
    void endWorkflow();
    void showShellAlert(const QString& title, const QString& message);

    std::optional<fnd::Url> url_;
    QString sourceApplicationBundleId_;
    QString accountId_;
    std::weak_ptr<OpenUrlHandlerDelegate> delegate_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<const ShellServices> shell_;
    QString displayName_;
    quint64 attachmentSize_ = 0;
    std::optional<QString> attachmentSha256_;
    QString relativeFilePath_;
    std::shared_ptr<FileAttachment> pickerAttachment_;
    std::shared_ptr<TekuMailPasteboardMessageParser> parser_;
    bool ended_ = false;
    fnd::DispatchWorkItem busyItem_;
    std::shared_ptr<StatusView> busy_;
};
