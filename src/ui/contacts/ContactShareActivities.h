// Sharing contacts: the share sheet over a list of contacts (their object ids), each travelling as
// its id and a vCard 2.1 file, with the application's own activities first: "Attach To Mail" (a new
// message with the contacts as vCard attachments) and, unless the setting mirrors saved contacts
// into the device address book anyway, "Export to Contacts".
//
// The vCard files are written when the sheet is made into a private folder of the data root (0700,
// files 0600 with the vCard attachments' protection), under unguessable names, and deleted when the
// sheet completes, whatever its outcome, before the creator's completion runs. Files a sheet that
// never completed left behind (the application ended meanwhile) are swept at start. Main thread only.
#pragma once

#include "platform/store/ObjectID.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/toolkit/ActivitySheet.h"

#include <QtCore/QStringList>
#include <memory>
#include <vector>

inline constexpr auto kAttachToMessageActivityType = u"tekuMail.AttachToMessage.App";
inline constexpr auto kExportToContactsActivityType = u"tekuMail.ExportToContacts.App";

// The activities act on the object ids among the items.
class ContactIDActivity : public Activity, public std::enable_shared_from_this<ContactIDActivity> {
public:
    explicit ContactIDActivity(std::weak_ptr<ui::ViewController> viewController)
        : viewController_(std::move(viewController)) {}
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) override;
    void prepareWithActivityItems(const std::vector<ActivityItem>& items) override;
    const std::vector<store::ManagedObjectID>& contactObjectIDs() const { return contactObjectIDs_; }

protected:
    std::weak_ptr<ui::ViewController> viewController_;
    std::vector<store::ManagedObjectID> contactObjectIDs_;
};

class AttachToMessageActivity : public ContactIDActivity {
public:
    AttachToMessageActivity(std::weak_ptr<ui::ViewController> viewController,
                            std::shared_ptr<ContactMailComposer> composer);
    QString activityType() const override { return QString::fromUtf16(kAttachToMessageActivityType); }
    QString activityTitle() const override;
    ui::Image activityImage() const override;
    void performActivity() override;

private:
    std::shared_ptr<ContactMailComposer> composer_;
};

class ExportToContactsActivity : public ContactIDActivity {
public:
    using ContactIDActivity::ContactIDActivity;
    QString activityType() const override { return QString::fromUtf16(kExportToContactsActivityType); }
    QString activityTitle() const override;
    ui::Image activityImage() const override;
    void performActivity() override;
};

class ContactShareSheet : public ActivitySheet {
public:
    // The sheet for the contacts (ids of other objects, or of objects gone, add nothing), over
    // `viewController`, which the activities present from.
    static std::shared_ptr<ContactShareSheet>
    sheetForContactIDs(const std::vector<store::ManagedObjectID>& contactIDs,
                       const std::shared_ptr<ui::ViewController>& viewController,
                       const ContactScreenServicesPtr& services);

    // The vCard files among the items (deleted when the sheet completes).
    const QStringList& tempFiles() const { return tempFiles_; }

    // The private folder of the vCard files (made, owner-only, on first use).
    static QString temporaryFolder();
    // Removes every file a sheet left in the folder; the application calls it at start.
    static void sweepTemporaryFolder();

    struct Private {};
    ContactShareSheet(Private, std::vector<ActivityItem> items,
                      std::vector<std::shared_ptr<Activity>> activities, Services services);

protected:
    void didComplete(const QString& activityType, bool completed) override;

private:
    QStringList tempFiles_;
};
