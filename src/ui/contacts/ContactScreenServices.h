// What the contact screens are given: the policies and device abilities they read at the moment they
// need them, the client-change flag of the push service, the company directory of the account
// controller, the mail composer, the picture source, the share sheet's own services, the logged-on
// account, the store's main context and the contacts folder's sync. Screens take them through their
// constructors and hand them on to the contact screens they open; the application's composition
// builds them once, tests give recording ones.
//
// ContactMailComposer is the whole of what the contact screens ask of the compose area: a new
// message with contacts attached as vCards, and a new message to one recipient. The application's
// composition gives one that hands a prepared message to the shell's compose screen.
//
// Main thread only, except where said.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"
#include "ui/toolkit/ActivitySheet.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class ASController;
class AsyncOperationHandle;
class FolderSyncService;
class GalResponse;
namespace media {
class ImagePicker;
}
namespace ui {
class ViewController;
}

// Each answer is read anew when asked. The defaults are the management policies, the device and
// the settings.
class ContactScreenPolicies {
public:
    virtual ~ContactScreenPolicies() = default;
    // Share, Attach to Mail, Attach; the device copies of saved and imported contacts.
    virtual bool enableContactExport() const;
    // FaceTime video and audio addresses can be opened.
    virtual bool allowFaceTime() const;
    virtual bool allowFaceTimeAudio() const;
    // Text messages can be sent.
    virtual bool allowMessaging() const;
    // "tel:" addresses can be opened.
    virtual bool hasTelephony() const;
    // The setting that mirrors saved contacts into the device address book.
    virtual bool autoSyncToLocalContacts() const;
};

// The company directory (the account's global address list) through the account controller.
class ContactDirectory {
public:
    using Found = std::function<void(const std::shared_ptr<GalResponse>& response)>;
    using Stored = std::function<void(const QString& searchUID, qint64 count, qint64 total)>;
    using Failed = std::function<void(const fnd::Error& error)>;

    virtual ~ContactDirectory() = default;
    // The entries for the text from `start` to `limit` (the last index asked for), with pictures
    // when asked; the answer on the main queue. A reply whose status or store status is not 1 fails
    // with an unexpected-status error (ErrorEasErrors::isUnexpectedStatusError). Null with `error`
    // set when the search cannot start.
    virtual std::shared_ptr<AsyncOperationHandle> lookUp(const QString& accountId, const QString& text,
                                                         qint64 start, qint64 limit, bool pictures,
                                                         Found found, Failed failed, fnd::Error* error) = 0;
    // The entries stored as the account's directory results under `searchUID`; answers on the main
    // queue. Null with `error` set when the search cannot start.
    virtual std::shared_ptr<AsyncOperationHandle>
    searchAndStore(const QString& accountId, const QString& text, const QString& searchUID, qint64 start,
                   qint64 end, bool pictures, Stored stored, Failed failed, fnd::Error* error) = 0;

    // The directory searches of that account controller (which outlives the directory).
    static std::shared_ptr<ContactDirectory> of(ASController& controller);
};

class ContactMailComposer {
public:
    virtual ~ContactMailComposer() = default;
    // A new message of the logged-on account with one vCard attachment per contact (their object ids,
    // read in the main context), over `presenter`.
    virtual void composeMessageWithContacts(ui::ViewController& presenter,
                                            const std::vector<store::ManagedObjectID>& contacts) = 0;
    // A new message of the account to one recipient, over `presenter`; `closed` runs once the
    // composer has gone (at once when nothing could be shown).
    virtual void composeMessageToRecipient(ui::ViewController& presenter, const QString& accountId,
                                           const QString& address, const QString& displayName,
                                           std::function<void()> closed) = 0;
};

struct ContactScreenServices {
    std::shared_ptr<ContactScreenPolicies> policies;
    std::shared_ptr<ContactDirectory> directory;
    std::shared_ptr<ContactMailComposer> composer;
    std::shared_ptr<media::ImagePicker> imagePicker;
    ActivitySheet::Services shareSheet;
    // Sets the client-change flag of the push service: its next tick sends the account's new,
    // changed and deleted contacts.
    std::function<void()> registerClientChange;
    // The logged-on account's id (empty while nobody is logged on).
    std::function<QString()> loggedOnAccountId;
    // The store's main context now (null without a store): the contact list's context.
    std::function<store::ManagedObjectContextPtr()> mainContext;
    // The sync behind the contact list's pull to refresh.
    std::shared_ptr<FolderSyncService> folderSync;
    // The shell's switch between its screens, held while the list edits.
    std::function<void(bool locked)> switchLock;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10] = *this;
        list(u"policies", policies);
        list(u"directory", directory);
        list(u"composer", composer);
        list(u"imagePicker", imagePicker);
        list(u"shareSheet", shareSheet);
        list(u"registerClientChange", registerClientChange);
        list(u"loggedOnAccountId", loggedOnAccountId);
        list(u"mainContext", mainContext);
        list(u"folderSync", folderSync);
        list(u"switchLock", switchLock);
    }
};

using ContactScreenServicesPtr = std::shared_ptr<const ContactScreenServices>;
