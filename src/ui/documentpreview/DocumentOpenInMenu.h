// "Open in" for a previewed document: the desktop applications registered for its type, offered by
// name in an action sheet; the one chosen is started (an argument list, no shell) on a copy under
// the document's display name, made from the bytes the preview checked by the item's create block
// (a folder of its own per hand-over). The hand-over's owner ends it: the copy stays while the
// other application may still be reading it and is removed, through the item's delete block, when
// the menu closes without a choice, when endHandOver() is called (the application leaves the
// foreground, another document is shown) or when the menu object goes.
#pragma once

#include "platform/foundation/DesktopApplications.h"
#include "platform/foundation/Error.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"

#include <memory>
#include <optional>
#include <vector>

class CustomActionSheet;
namespace ui {
class BarButtonItem;
} // namespace ui

class DocumentOpenInMenu : public std::enable_shared_from_this<DocumentOpenInMenu> {
public:
    // `checkedFilePath`: the bytes to hand out (the preview's checked copy).
    DocumentOpenInMenu(AttachmentPreviewItemPtr item, QString checkedFilePath);
    ~DocumentOpenInMenu();

    // The applications for the document's type (its recorded type, else the one of its name).
    std::vector<fnd::DesktopApplication> applications() const;
    QString mimeType() const;

    // The sheet of applications ("No application can open this file." when there is none), shown
    // from the bar item.
    std::shared_ptr<CustomActionSheet> presentFromBarButtonItem(ui::BarButtonItem& item);
    // Makes the copy (once) and starts the application on it.
    fnd::Status openWithApplication(const fnd::DesktopApplication& application);
    const std::optional<fnd::Url>& copyUrl() const { return copyUrl_; }
    // The sheet last shown (null before).
    CustomActionSheet* sheet() const { return sheet_.get(); }
    bool isSendingToOtherApplication() const { return sending_; }
    // Removes the copy (through the item's delete block).
    void endHandOver();

private:
    AttachmentPreviewItemPtr item_;
    QString checkedFilePath_;
    std::optional<fnd::Url> copyUrl_;
    bool sending_ = false;
    std::shared_ptr<CustomActionSheet> sheet_;
};
