// What the application shows when it cannot start at all because its data folder (where it keeps
// everything, its log included) cannot be written: the folder, the reason in words a person can act
// on (no space left: free some; anything else: choose a folder it may write to) and one action,
// Quit, in an alert over the launch image in a window of its own. Nothing else of the application
// exists yet then: no store, no log, no composition. main() says the same on standard error.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

namespace ui {
class AlertController;
class Window;
} // namespace ui

class StartupProblem {
public:
    // "Vesquor Cannot Start".
    static QString title();
    // Whether the data folder's error says there is no room to write (ENOSPC, EDQUOT, or EFBIG past
    // a file size limit).
    static bool isNoSpaceError(const fnd::Error& error);
    // The message for a data folder `folder` that fnd::Paths::checkDataRoot refused with `error`.
    static QString messageForUnusableDataRoot(const QString& folder, const fnd::Error& error);
    // The line main() writes on standard error for it: "Vesquor cannot start: " and the reason,
    // naming the application once.
    static QString lineForStandardError(const QString& folder, const fnd::Error& error);

    // Shows the window with the alert (made key); `quit` runs once the user chose Quit. The window
    // and its alert live as long as the returned object.
    struct Shown {
        std::shared_ptr<ui::Window> window;
        std::shared_ptr<ui::AlertController> alert;
    };
    static Shown showUnusableDataRoot(const QString& folder, const fnd::Error& error,
                                      std::function<void()> quit);
};
