// The share sheet's hand-over on the desktop: one file given to another application the user
// chooses. The applications are the ones the desktop registers for the file's type
// (fnd::DesktopApplications); they are offered by name in the open-in menu (DocumentOpenInMenu)
// over the sharing screen, and the chosen one is started on a private copy under the file's name,
// in a folder of its own per hand-over (AttachmentPreviewItem's hand-over copy blocks). "Open
// With…" is offered only when some application takes the type.
//
// Who owns the copy: this object, through the menu of its latest hand-over. The copy stays while
// the other application may be reading it and is removed when that hand-over ends: at the next
// hand-over, when the application enters the background, on endHandOver(), or when this object
// goes. A share sheet keeps itself only until it completes and is often let go then, so the
// hand-over belongs to the screen that shares (it keeps the Services it was given for as long as it
// lives), never to the sheet alone: that would take the copy with it as the application starts.
//
// Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "ui/toolkit/ActivitySheet.h"

#include <memory>

class DocumentOpenInMenu;

class DesktopHandOver : public ActivityHandOver, public std::enable_shared_from_this<DesktopHandOver> {
public:
    DesktopHandOver();
    ~DesktopHandOver() override;

    bool canHandOver(const QString& filePath, const QString& mimeType) override;
    // Ends the previous hand-over, then shows the applications for the type over `presenter`;
    // `done` runs with true once the chosen one has started, false on Cancel, a tap outside the
    // popover or a failed start (logged and told as the menu does; the copy is removed then).
    void handOver(ui::ViewController& presenter, const PopoverControllerDelegate* anchor,
                  const QString& filePath, const QString& fileName, const QString& mimeType,
                  std::function<void(bool)> done) override;
    // Removes the copy of the latest hand-over, if any.
    void endHandOver();
    // The menu of the latest hand-over (null before the first).
    DocumentOpenInMenu* menu() const { return menu_.get(); }

private:
    std::shared_ptr<DocumentOpenInMenu> menu_;
    fnd::ObserverToken backgroundObserver_;
};

// The services a screen gives its share sheets: the desktop's save panel and hand-over. The screen
// keeps them (see DesktopHandOver for why).
ActivitySheet::Services desktopActivitySheetServices();
