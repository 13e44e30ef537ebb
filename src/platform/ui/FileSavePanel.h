// Asking the user where to save a file: a save dialog over the presenting screen's window.
//
// FileSavePanel is the interface screens are given (tests may give a fake); desktop() is the one on
// Qt's own file dialog (not the desktop's native one, so that tests can drive it with real key
// events). It opens in a given folder (or the user's Documents) with the suggested name selected,
// asks before replacing an existing file, and is window-modal: the rest of the application keeps
// running.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

namespace ui {

class ViewController;

class FileSavePanel {
public:
    // The chosen absolute path, or nothing when the user cancelled.
    using Done = std::function<void(std::optional<QString> path)>;

    virtual ~FileSavePanel() = default;
    // Asks, over `presenter`'s window, where to save `suggestedName` (offered made safe:
    // fnd::safeFileName); `done` runs once on the main thread when the user has chosen or cancelled.
    virtual void chooseSavePath(ViewController& presenter, const QString& title, const QString& suggestedName,
                                Done done) = 0;

    // The panel on Qt's file dialog, opening in `folder` (empty: the user's Documents folder, or the
    // home folder when there is none); its object name is kFileSavePanelObjectName.
    static std::shared_ptr<FileSavePanel> desktop(const QString& folder = {});
};

inline constexpr auto kFileSavePanelObjectName = u"FileSavePanel";

} // namespace ui
