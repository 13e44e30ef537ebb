// "Open in" for a previewed document: the desktop applications registered for its type, offered by
// name in an action sheet; the one chosen is started (an argument list, no shell) on a copy under
// the document's display name, made from the bytes the preview checked by the item's create block
// (a folder of its own per hand-over). The hand-over's owner ends it: the copy stays while the
// other application may still be reading it and is removed, through the item's delete block, when
// the menu closes without a choice, when endHandOver() is called (the application leaves the
// foreground, another document is shown) or when the menu object goes. The sheet shows from a bar
// item (the previews' share button) or over a screen (the share sheet's "Open With…").
#pragma once

#include "platform/foundation/DesktopApplications.h"
#include "platform/foundation/Error.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CustomActionSheet;
class PopoverControllerDelegate;
namespace ui {
class BarButtonItem;
class ViewController;
} // namespace ui

class DocumentOpenInMenu : public std::enable_shared_from_this<DocumentOpenInMenu> {
public:
    // `checkedFilePath`: the bytes to hand out (the preview's checked copy).
    DocumentOpenInMenu(AttachmentPreviewItemPtr item, QString checkedFilePath);
    ~DocumentOpenInMenu();

    // The applications for the document's type (its recorded type, else the one of its name).
    std::vector<fnd::DesktopApplication> applications() const;
    QString mimeType() const;

    // Runs once when the sheet is done with: true once the chosen application has started, false
    // when the user cancelled (Cancel, a tap outside the popover) or the application could not be
    // started (logged, as every failed start is, and told in an alert that names the application).
    using Finished = std::function<void(bool opened)>;

    // The sheet of applications ("No application can open this file." when there is none), shown
    // from the bar item.
    std::shared_ptr<CustomActionSheet> presentFromBarButtonItem(ui::BarButtonItem& item,
                                                                Finished finished = {});
    // The same sheet over a screen: from the anchor on the tablet, else at the bottom of the
    // screen's navigation view (CustomActionSheet::showOver).
    std::shared_ptr<CustomActionSheet> presentOver(ui::ViewController& presenter,
                                                   const PopoverControllerDelegate* anchor,
                                                   Finished finished = {});
    // Makes the copy (once) and starts the application on it.
    fnd::Status openWithApplication(const fnd::DesktopApplication& application);
    const std::optional<fnd::Url>& copyUrl() const { return copyUrl_; }
    // The sheet last shown (null before).
    CustomActionSheet* sheet() const { return sheet_.get(); }
    bool isSendingToOtherApplication() const { return sending_; }
    // Removes the copy (through the item's delete block).
    void endHandOver();

private:
    std::shared_ptr<CustomActionSheet> makeSheet(Finished finished);

    AttachmentPreviewItemPtr item_;
    QString checkedFilePath_;
    std::optional<fnd::Url> copyUrl_;
    bool sending_ = false;
    std::shared_ptr<CustomActionSheet> sheet_;
};
