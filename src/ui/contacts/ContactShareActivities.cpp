/*
 * Shares contacts as vCards through an activity sheet. The sheet's factory writes a vCard per
 * contact into a folder under the data root and passes two items for each: the contact's object id
 * and the file. The two activities here pick the ids out of those items and work from them, one
 * through the mail composer, the other through the address book export. The sheet remembers the
 * file paths and deletes the files on completion; a separate sweep empties the whole folder.
 */
#include "ui/contacts/ContactShareActivities.h"

#include "contacts/ManagedObjectContact.h"
#include "contacts/VCardGenerator.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SafeFileName.h"
#include "platform/ui/ViewController.h"
#include "store/StoreStack.h"
#include "ui/contacts/ContactExportUI.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- activities

bool ContactIDActivity::canPerformWithActivityItems(const std::vector<ActivityItem>& items) {
    // Collects the ids as a side effect, so the answer rests on the same filter that
    // performActivity() later works from. Items without an object id, or no items, give false.
    prepareWithActivityItems(items);
    return !contactObjectIDs_.empty();
}

void ContactIDActivity::prepareWithActivityItems(const std::vector<ActivityItem>& items) {
    // The list starts afresh because this runs from canPerformWithActivityItems() and may be
    // called again on the same activity; otherwise two contacts prepared twice would become four.
    contactObjectIDs_.clear();
    for (const auto& item : items)
        if (const auto* id = item.objectValue<store::ManagedObjectID>())
            contactObjectIDs_.push_back(*id);
}

AttachToMessageActivity::AttachToMessageActivity(std::weak_ptr<ui::ViewController> viewController,
                                                 std::shared_ptr<ContactMailComposer> composer)
    : ContactIDActivity(std::move(viewController))
    , composer_(std::move(composer)) {}

QString AttachToMessageActivity::activityTitle() const {
    return fnd::localized(u"Attach To Mail");
}

ui::Image AttachToMessageActivity::activityImage() const {
    return ui::Image::imageNamed(u"ico_activityview_attach"_s);
}

void AttachToMessageActivity::performActivity() {
    const auto presenter = viewController_.lock();
    if (presenter && composer_)
        composer_->composeMessageWithContacts(*presenter, contactObjectIDs_);
    activityDidFinish(true);
}

QString ExportToContactsActivity::activityTitle() const {
    return fnd::localized(u"Export to Contacts");
}

ui::Image ExportToContactsActivity::activityImage() const {
    return ui::Image::imageNamed(u"ico_activityview_contacts"_s);
}

void ExportToContactsActivity::performActivity() {
    const auto presenter = viewController_.lock();
    if (!presenter) {
        // The export needs the presenter's view, so without a presenter the activity ends at once
        // as not done.
        activityDidFinish(false);
        return;
    }
    std::vector<QString> uris;
    for (const auto& id : contactObjectIDs_)
        uris.push_back(id.uriRepresentation());
    // The export shows its busy view over the presenter; the sheet keeps the activity meanwhile.
    std::weak_ptr<ContactIDActivity> weak = weak_from_this();
    // The callback holds the activity weakly: it does not prolong its life, and does nothing if
    // the activity has gone by then.
    ContactExportUI::exportContactsToAddressBook(uris, presenter->view(), [weak](bool) {
        if (auto self = weak.lock())
            self->activityDidFinish(true);
    });
}

// ---------------------------------------------------------------- the sheet

ContactShareSheet::ContactShareSheet(Private, std::vector<ActivityItem> items,
                                     std::vector<std::shared_ptr<Activity>> activities, Services services)
    : ActivitySheet(std::move(items), std::move(activities), std::move(services)) {
    // Read back through activityItems(), since the parameter has already been moved into the base
    // class.
    for (const auto& item : activityItems())
        if (item.kind() == ActivityItem::Kind::File)
            tempFiles_ << item.filePath();
}

QString ContactShareSheet::temporaryFolder() {
    const QString folder = fnd::Paths::join(fnd::Paths::dataRoot(), u"SharedContactCards"_s);
    if (const fnd::Status made = fnd::FileManager::createDirectory(folder); !made)
        TVN_LOG(TVNLOG_ERROR, u"The folder of shared contact cards could not be made: %@",
                made.error().localizedDescription());
    // Made owner-only, and mended should anything have opened it.
    (void)fnd::FileManager::makePrivate(folder);
    // The path is returned even when the folder could not be made; that failure is just logged.
    return folder;
}

// Builds the path itself because temporaryFolder() would create the folder. Every entry goes,
// including the files of a sheet still in use, so call it when none is open.
void ContactShareSheet::sweepTemporaryFolder() {
    const QString folder = fnd::Paths::join(fnd::Paths::dataRoot(), u"SharedContactCards"_s);
    if (!fnd::FileManager::fileExists(folder))
        return;
    const auto names = fnd::FileManager::contentsOfDirectory(folder);
    if (!names)
        return;
    for (const QString& name : *names)
        (void)fnd::FileManager::removeItem(fnd::Paths::join(folder, name));
}

std::shared_ptr<ContactShareSheet>
ContactShareSheet::sheetForContactIDs(const std::vector<store::ManagedObjectID>& contactIDs,
                                      const std::shared_ptr<ui::ViewController>& viewController,
                                      const ContactScreenServicesPtr& services) {
    const auto context = ManagedObjectContextUtils::createContext();
    const QString folder = temporaryFolder();
    std::vector<ActivityItem> items;
    for (const auto& id : contactIDs) {
        // An id that yields no contact is skipped, and the rest are still shared.
        const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(context->objectWithID(id));
        if (!contact)
            continue;
        // The file comes before either item is added, so a failed write drops the contact whole:
        // three contacts with one failure give four items, not five.
        const QString file = VCardGenerator::vCardFileForContactInFolder(*contact, folder);
        if (file.isEmpty()) {
            TVN_LOG(TVNLOG_ERROR, u"The vCard of a shared contact could not be written");
            continue;
        }
        items.push_back(ActivityItem::object(id));
        const QString name = contact->displayName().isEmpty() ? u"Contact"_s : contact->displayName();
        items.push_back(ActivityItem::file(file, fnd::safeFileName(name + u".vcf"_s, u"Contact.vcf"_s)));
    }
    std::vector<std::shared_ptr<Activity>> activities;
    activities.push_back(std::make_shared<AttachToMessageActivity>(viewController, services->composer));
    if (!services->policies->autoSyncToLocalContacts())
        activities.push_back(std::make_shared<ExportToContactsActivity>(viewController));
    return std::make_shared<ContactShareSheet>(Private{}, std::move(items), std::move(activities),
                                               services->shareSheet);
}

void ContactShareSheet::didComplete(const QString&, bool) {
    // Both arguments are ignored, so the files go whatever the outcome. The exchange empties the
    // list first, leaving a second call nothing to remove.
    for (const QString& file : std::exchange(tempFiles_, {}))
        (void)fnd::FileManager::removeItem(file);
}
