/*
 * Offers one file to the desktop's applications through an open-in menu and keeps that menu, which
 * owns the copy made for the chosen application. Each new hand-over ends the one before it, as do
 * the application entering the background and the destructor. Asking whether a file can be handed
 * over uses a throwaway menu and leaves the current hand-over alone.
 */
#include "ui/documentpreview/DesktopHandOver.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/FileSavePanel.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/documentpreview/DocumentOpenInMenu.h"

#include <QtCore/QFileInfo>

namespace {

// The file as the open-in menu takes it: bytes, name and type, free to leave the application.
AttachmentPreviewItemPtr itemToHandOver(const QString& filePath, const QString& fileName,
                                        const QString& mimeType) {
    // No digest and no completion block are given, since the menu uses neither. An empty name
    // falls back to the last part of the path: "/tmp/a.pdf" is offered as "a.pdf".
    return std::make_shared<AttachmentPreviewItem>(
        fnd::Url::fromFilePath(filePath), QString(),
        fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName, mimeType, true, std::nullopt, nullptr,
        AttachmentPreviewItem::handOverCopyBlock(), AttachmentPreviewItem::handOverCopyDeleteBlock());
}

} // namespace

DesktopHandOver::DesktopHandOver() = default;

DesktopHandOver::~DesktopHandOver() {
    endHandOver();
}

bool DesktopHandOver::canHandOver(const QString& filePath, const QString& mimeType) {
    // Listing applications makes no copy, so destroying this temporary menu has nothing to remove.
    return !DocumentOpenInMenu(itemToHandOver(filePath, QString(), mimeType), filePath)
                .applications()
                .empty();
}

void DesktopHandOver::handOver(ui::ViewController& presenter, const PopoverControllerDelegate* anchor,
                               const QString& filePath, const QString& fileName, const QString& mimeType,
                               std::function<void(bool)> done) {
    endHandOver();
    if (!backgroundObserver_.isActive()) {
        // Registered once, at the first hand-over. The block holds a weak reference because this
        // object keeps the observer token. The object must be owned by a shared_ptr, or the lock
        // fails and the background event does nothing.
        std::weak_ptr<DesktopHandOver> weak = weak_from_this();
        backgroundObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification), nullptr,
            fnd::DispatchQueue::main(), [weak](const fnd::Notification&) {
                if (auto self = weak.lock())
                    self->endHandOver();
            });
    }
    menu_ = std::make_shared<DocumentOpenInMenu>(itemToHandOver(filePath, fileName, mimeType), filePath);
    menu_->presentOver(presenter, anchor, std::move(done));
}

void DesktopHandOver::endHandOver() {
    // The menu itself stays, so menu() still answers afterwards; a second call finds no copy and
    // changes nothing.
    if (menu_)
        menu_->endHandOver();
}

ActivitySheet::Services desktopActivitySheetServices() {
    return {ui::FileSavePanel::desktop(), std::make_shared<DesktopHandOver>()};
}
