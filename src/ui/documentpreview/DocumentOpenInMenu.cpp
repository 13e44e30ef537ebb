/*
 * Builds an action sheet with one entry for each application registered for the document's type,
 * and starts the chosen one on a copy made through the item's create block. The copy is made at
 * the first choice, reused while it exists, and given back to the item's delete block when the
 * hand-over ends. A sending flag tells a started hand-over from a sheet closed without a choice,
 * so that closing the sheet does not remove a file in use. The caller hears the outcome once,
 * through a callback shared by all entries.
 */
#include "ui/documentpreview/DocumentOpenInMenu.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/OutsideText.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/BarItems.h"
#include "ui/documentpreview/DocumentContent.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetAction.h"

DocumentOpenInMenu::DocumentOpenInMenu(AttachmentPreviewItemPtr item, QString checkedFilePath)
    : item_(std::move(item))
    , checkedFilePath_(std::move(checkedFilePath)) {}

DocumentOpenInMenu::~DocumentOpenInMenu() {
    endHandOver();
}

QString DocumentOpenInMenu::mimeType() const {
    // A missing item or an empty type becomes the generic binary type, so the application lookup
    // always gets a type to ask for.
    const QString type = item_ ? DocumentContent::resolvedMimeType(*item_) : QString();
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}

std::vector<fnd::DesktopApplication> DocumentOpenInMenu::applications() const {
    return fnd::DesktopApplications::applicationsForMimeType(mimeType());
}

std::shared_ptr<CustomActionSheet> DocumentOpenInMenu::makeSheet(Finished finished) {
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    const auto found = applications();
    // With no applications the sheet still shows, with this title and only the cancel entry.
    sheet_ = CustomActionSheet::alertControllerWithTitle(
        found.empty()
            ? bundle.localizedString(QStringLiteral("No application can open this file."), QString())
            : bundle.localizedString(QStringLiteral("Open In"), QString()),
        QString());
    // The menu keeps the sheet and the sheet keeps these handlers, so a strong reference here
    // would keep both alive for good. The menu must be owned by a shared_ptr when a sheet is made;
    // otherwise the lock fails and each choice reports false.
    std::weak_ptr<DocumentOpenInMenu> weak = weak_from_this();
    // Whichever way the sheet ends, the owner hears once.
    auto once = std::make_shared<Finished>(std::move(finished));
    const auto report = [once](bool opened) {
        // The callback is taken out before it runs, so a second report, even one made from inside
        // the callback, finds nothing to call. An empty callback is skipped the same way.
        if (auto finish = std::exchange(*once, nullptr))
            finish(opened);
    };
    for (const auto& application : found) {
        sheet_->addAction(CustomActionSheetAction::actionWithTitle(
            application.name, CustomActionSheetAction::StyleDefault,
            [weak, application, report](CustomActionSheetAction&) {
                // Held for the whole handler, so the menu and its copy cannot go while the
                // application is being started.
                auto self = weak.lock();
                if (!self) {
                    report(false);
                    return;
                }
                const auto opened = self->openWithApplication(application);
                if (!opened) {
                    TVN_LOG(TVNLOG_ERROR, u"Opening the attachment in %@ failed: %@", application.name,
                            opened.error().description());
                    // Said, not only logged: the user chose it and nothing else would show.
                    AlertViewUtils::showAlertViewWithTitleMessage(
                        fnd::format(fnd::localized(u"Cannot Open in %@"),
                                    fnd::isolatedOutsideText(application.name)),
                        fnd::localized(opened.error().localizedDescription()));
                }
                report(opened.ok());
            }));
    }
    sheet_->addAction(
        CustomActionSheetAction::cancelActionWithHandler([weak, report](CustomActionSheetAction&) {
            // Closed without a choice: the copy is not needed.
            if (auto self = weak.lock(); self && !self->sending_)
                self->endHandOver();
            report(false);
        }));
    return sheet_;
}

std::shared_ptr<CustomActionSheet> DocumentOpenInMenu::presentFromBarButtonItem(ui::BarButtonItem& item,
                                                                                Finished finished) {
    auto sheet = makeSheet(std::move(finished));
    sheet->showFromBarButtonItem(item, true);
    return sheet;
}

std::shared_ptr<CustomActionSheet> DocumentOpenInMenu::presentOver(ui::ViewController& presenter,
                                                                   const PopoverControllerDelegate* anchor,
                                                                   Finished finished) {
    auto sheet = makeSheet(std::move(finished));
    sheet->showOver(presenter, anchor);
    return sheet;
}

fnd::Status DocumentOpenInMenu::openWithApplication(const fnd::DesktopApplication& application) {
    // Checked here as well as by whoever shows the menu, because this method is public and can be
    // called without a sheet.
    if (!item_ || !item_->shareInteractionsEnabled())
        return fnd::Error::withDescription(QStringLiteral("com.tovrin.mail.openin"), 1,
                                           QStringLiteral("This file may not leave the application."));
    // Choosing a second application before the hand-over ends reuses the same copy. The source is
    // the checked file, not the item's own URL, so the bytes handed out are the ones the preview
    // checked.
    if (!copyUrl_) {
        if (item_->createUnobfuscatedFileBlock())
            copyUrl_ = item_->createUnobfuscatedFileBlock()(fnd::Url::fromFilePath(checkedFilePath_),
                                                            item_->displayName());
        if (!copyUrl_) {
            TVN_LOG(TVNLOG_WARNING,
                    u"Unobfuscated URL is nil when opening the attachment in another application");
            return fnd::Error::withDescription(
                QStringLiteral("com.tovrin.mail.openin"), 2,
                QStringLiteral("The copy for the other application cannot be made."));
        }
    }
    // Set before the start and left set on success; only ending the hand-over clears it.
    sending_ = true;
    const auto opened = fnd::DesktopApplications::openFile(application, copyUrl_->path());
    if (!opened) {
        sending_ = false;
        // A failed start gives up the copy at once, so another attempt makes a new one.
        endHandOver();
    }
    return opened;
}

void DocumentOpenInMenu::endHandOver() {
    sending_ = false;
    // The delete block runs only while a copy is held, and the reset below makes repeated calls
    // harmless. The destructor relies on this, since the owner may already have ended the
    // hand-over.
    if (copyUrl_ && item_ && item_->deleteUnobfuscatedFileBlock())
        item_->deleteUnobfuscatedFileBlock()(copyUrl_);
    copyUrl_.reset();
}
