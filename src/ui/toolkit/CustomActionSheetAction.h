// One row of the application's action sheet (CustomActionSheet): a title, a style, a section number,
// an enabled flag, a handler and the flags that decide how the sheet leaves when the row is chosen.
// Main thread only; handlers run on the main thread when the sheet calls them.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <memory>

class CustomActionSheetAction : public std::enable_shared_from_this<CustomActionSheetAction> {
public:
    enum Style : int { StyleDefault = 0, StyleCancel = 1, StyleDestructive = 2 };
    using Handler = std::function<void(CustomActionSheetAction&)>;

    // Enabled, section 0; the sheet slides out when chosen on a phone (animateDismiss) and leaves at
    // once elsewhere; the handler runs at once (handleAfterDismiss off).
    static std::shared_ptr<CustomActionSheetAction> actionWithTitle(const QString& title, int style,
                                                                    Handler handler);
    // "Cancel", the cancel style: never a row, run when the sheet is cancelled.
    static std::shared_ptr<CustomActionSheetAction> cancelActionWithHandler(Handler handler);
    // Ready-made rows: the text to the clipboard ("Copy", "Copy Link"), a link opened by the system
    // ("Open").
    static std::shared_ptr<CustomActionSheetAction> copyActionForText(const QString& text);
    static std::shared_ptr<CustomActionSheetAction> copyActionForUrlTarget(const QString& link);
    static std::shared_ptr<CustomActionSheetAction> openActionForURL(const QString& url);

    QString title;
    int style = StyleDefault;
    bool enabled = true;
    int section = 0;
    Handler handler;
    bool animateDismiss = true;
    bool handleAfterDismiss = false;
    bool preventFirstResponder = false;
};
