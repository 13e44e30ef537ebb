// What the report screens do with the mail composer's outcome, and the way out when the desktop
// cannot take the mail: the composer is dismissed; when the hand-over failed (or no mail client is
// set up) the user is told so and offered to save the log bundle where they choose (a save panel),
// then to show the saved file in its folder (the file selected). A file that cannot be written is
// reported with the reason, and so is a folder the desktop could not show (its path, so that the
// user can open it, and why). Alerts are presented from the screen, which is held weakly. Main
// thread only.
#pragma once

#include "platform/desktop/ShowInFolder.h"
#include "platform/foundation/Error.h"
#include "platform/ui/MailComposeViewController.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class FileSavePanel;
class ViewController;
} // namespace ui

class EASTestSendLogsFlow {
public:
    // The log bundle to save, built when the user asks for it (on a background queue).
    using Bundle = std::function<std::optional<QByteArray>()>;

    static constexpr auto kBundleFileName = u"Logs.zip";

    // Empty arguments take the desktop's save panel and file manager (desktop::desktopShowInFolder:
    // the URL opener hands no "file:" URL on, and this file is one the user just saved).
    EASTestSendLogsFlow(const std::shared_ptr<ui::ViewController>& presenter,
                        std::shared_ptr<ui::FileSavePanel> savePanel = {},
                        desktop::ShowInFolder showInFolder = {});

    // The composer's didFinish: dismisses it; a failed hand-over is told and, when the mail carried
    // the bundle, saving it offered.
    void composerFinished(ui::MailComposeViewController& composer, ui::MailComposeResult result,
                          const std::optional<fnd::Error>& error) const;
    // Told instead of composing when no mail client is set up: the no-mail alert with the save offer.
    void noMailClient(Bundle bundle) const;
    // The bundle built (on a background queue), the save panel, then the bundle written where the
    // user chose.
    void saveBundle(Bundle bundle) const;

private:
    void alertWithSaveOffer(const QString& title, const QString& message, Bundle bundle) const;
    void chooseWhereToSave(const std::optional<QByteArray>& data) const;
    void writeBundle(const QByteArray& data, const QString& path) const;
    void showSavedBundle(const QString& path) const;

    std::weak_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ui::FileSavePanel> savePanel_;
    desktop::ShowInFolder showInFolder_;
};
