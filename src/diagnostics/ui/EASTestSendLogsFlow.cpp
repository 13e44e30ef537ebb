/*
 * Turns a mail that could not be handed over into a chain of alerts that lets the user save the
 * zipped logs instead. Control runs one way: failed composer or missing mail client, alert with a
 * save offer, building the bundle, choosing a path, writing the file, showing its folder. Each
 * step ends in a callback that starts the next, and the callbacks carry a copy of the flow or of
 * its weak presenter, so they neither need the original object nor keep the screen alive. Steps
 * that present something lock the presenter again first and stop quietly if the screen has gone.
 */
#include "diagnostics/ui/EASTestSendLogsFlow.h"

#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/ui/EASTestLook.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/FileSavePanel.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace {

// How the result says which way showed the file, for the log.
QString wayName(desktop::ShowInFolderResult::Way way) {
    switch (way) {
    case desktop::ShowInFolderResult::Way::FileManager:
        return QStringLiteral("the file manager over D-Bus");
    case desktop::ShowInFolderResult::Way::FolderOpener:
        return QStringLiteral("xdg-open on its folder");
    case desktop::ShowInFolderResult::Way::NotShown:
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("nothing");
}

// Takes a localization key, not a finished text; leaving out the action gives the button an empty
// handler.
std::shared_ptr<AlertButton> button(const QString& key, ui::AlertActionStyle style,
                                    ui::AlertAction::Handler action = {}) {
    return AlertButton::alertButtonWithTitle(fnd::localized(key), style, std::move(action));
}

} // namespace

// A null panel or an empty function is replaced by the desktop one here, which is why the later
// steps use both members without checking them.
EASTestSendLogsFlow::EASTestSendLogsFlow(const std::shared_ptr<ui::ViewController>& presenter,
                                         std::shared_ptr<ui::FileSavePanel> savePanel,
                                         desktop::ShowInFolder showInFolder)
    : presenter_(presenter)
    , savePanel_(savePanel ? std::move(savePanel) : ui::FileSavePanel::desktop())
    , showInFolder_(showInFolder ? std::move(showInFolder) : desktop::desktopShowInFolder()) {}

void EASTestSendLogsFlow::composerFinished(ui::MailComposeViewController& composer,
                                           ui::MailComposeResult result,
                                           const std::optional<fnd::Error>& error) const {
    // Every result except Failed just closes the composer, with no alert and no save offer.
    if (result != ui::MailComposeResult::Failed) {
        composer.dismissViewControllerAnimated(true);
        return;
    }
    TVN_LOG(TVNLOG_WARNING, u"The mail was not handed over: %@",
            error ? error->localizedDescription() : QString());
    // The bundle the mail carried, kept for the save offer.
    std::optional<QByteArray> carried;
    // The bundle is recognised by its file name alone. If no attachment has that name, `carried`
    // stays empty and the alert below comes without a save button.
    for (const auto& attachment : composer.attachments())
        if (attachment.fileName == QString::fromUtf16(kBundleFileName))
            carried = attachment.data;
    auto self = *this;
    // The alert is raised from the dismissal's completion, so it does not compete with a composer
    // that is still on screen.
    composer.dismissViewControllerAnimated(true, [self, carried]() {
        // The wrapped bytes are the ones already in the mail, so saving them does not zip the logs
        // again.
        self.alertWithSaveOffer(fnd::localized(QStringLiteral("MailComposeHandOverFailedAlertTitle")),
                                fnd::localized(QStringLiteral("MailComposeHandOverFailedAlertText")),
                                carried ? Bundle([carried] { return carried; }) : Bundle());
    });
}

// `bundle` is a function, passed on without being run: the logs are built only if the user chooses
// to save.
void EASTestSendLogsFlow::noMailClient(Bundle bundle) const {
    alertWithSaveOffer(fnd::localized(QStringLiteral("MailComposeNoMailClientAlertTitle")),
                       fnd::localized(QStringLiteral("MailComposeNoMailClientAlertText")), std::move(bundle));
}

void EASTestSendLogsFlow::alertWithSaveOffer(const QString& title, const QString& message,
                                             Bundle bundle) const {
    auto presenter = presenter_.lock();
    if (!presenter)
        return;
    std::vector<std::shared_ptr<AlertButton>> buttons;
    // An empty function means there is nothing to save, which leaves OK as the only button.
    if (bundle) {
        auto self = *this;
        buttons.push_back(button(QStringLiteral("MailComposeSaveLogs"), ui::AlertActionStyle::Default,
                                 [self, bundle](ui::AlertAction&) { self.saveBundle(bundle); }));
    }
    buttons.push_back(button(QStringLiteral("EASTestAlertOK"), ui::AlertActionStyle::Cancel));
    EASTestAlerts::alertOnViewController(presenter.get(), title, message, buttons);
}

void EASTestSendLogsFlow::saveBundle(Bundle bundle) const {
    if (!bundle || presenter_.expired())
        return;
    // The bundle is built off the main queue (zipping the logs takes a while), then the panel asks.
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(QString(), QString());
    auto self = *this;
    fnd::DispatchQueue::global(fnd::DispatchQoS::Background)->async([self, bundle] {
        // Runs on the background queue, so whatever the function captures must be usable off the
        // main queue.
        const std::optional<QByteArray> data = bundle();
        fnd::DispatchQueue::main()->async([self, data] {
            // Dismissed before the presenter is looked at, so the progress display goes away even
            // if the screen closed during the build.
            EASProgressIndicator::dismissGlobalHud();
            self.chooseWhereToSave(data);
        });
    });
}

void EASTestSendLogsFlow::chooseWhereToSave(const std::optional<QByteArray>& data) const {
    auto presenter = presenter_.lock();
    if (!presenter)
        return;
    // Only a missing value counts as a failed build; an empty array would go on to the panel and
    // be saved as a file of zero bytes.
    if (!data) {
        EASTestAlerts::alertOnViewController(
            presenter.get(), fnd::localized(QStringLiteral("MailComposeLogsNotSavedAlertTitle")),
            fnd::localized(QStringLiteral("MailComposeLogsNotBuiltAlertText")), {});
        return;
    }
    auto self = *this;
    savePanel_->chooseSavePath(*presenter, fnd::localized(QStringLiteral("MailComposeSaveLogsTitle")),
                               QString::fromUtf16(kBundleFileName),
                               [self, data](std::optional<QString> path) {
                                   // No path means no choice was made, and the flow ends without a
                                   // message.
                                   if (path)
                                       self.writeBundle(*data, *path);
                               });
}

void EASTestSendLogsFlow::writeBundle(const QByteArray& data, const QString& path) const {
    auto presenter = presenter_.lock();
    if (!presenter)
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // part-way leaves an existing file at that path as it was.
    QSaveFile file(path);
    // The order matters: open, write, then commit, stopping at the first failure. A short write
    // counts as one too: with 5000 bytes of data, a return of 4096 or -1 skips the commit, and the
    // temporary file is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        EASTestAlerts::alertOnViewController(
            presenter.get(), fnd::localized(QStringLiteral("MailComposeLogsNotSavedAlertTitle")),
            fnd::format(fnd::localized(QStringLiteral("MailComposeLogsNotSavedAlertText")),
                        QDir::toNativeSeparators(path), file.errorString()),
            {});
        return;
    }
    auto self = *this;
    EASTestAlerts::alertOnViewController(
        presenter.get(), fnd::localized(QStringLiteral("MailComposeLogsSavedAlertTitle")),
        fnd::format(fnd::localized(QStringLiteral("MailComposeLogsSavedAlertText")),
                    QDir::toNativeSeparators(path)),
        {button(QStringLiteral("MailComposeShowInFolder"), ui::AlertActionStyle::Default,
                [self, path](ui::AlertAction&) { self.showSavedBundle(path); }),
         button(QStringLiteral("EASTestAlertOK"), ui::AlertActionStyle::Cancel)});
}

void EASTestSendLogsFlow::showSavedBundle(const QString& path) const {
    const std::weak_ptr<ui::ViewController> presenter = presenter_;
    showInFolder_(path, [presenter, path](const desktop::ShowInFolderResult& result) {
        if (result.shown()) {
            // A bus error can accompany success: if the file manager call failed but xdg-open then
            // worked, the log names xdg-open and keeps the file manager's error beside it.
            if (result.busErrorName.isEmpty())
                TVN_LOG(TVNLOG_INFO, u"The saved logs %@ were shown through %@", path, wayName(result.way));
            else
                TVN_LOG(TVNLOG_INFO, u"The saved logs %@ were shown through %@ (the file manager: %@: %@)",
                        path, wayName(result.way), result.busErrorName, result.busErrorMessage);
            return;
        }
        // Drops the file name: for /home/user/Logs.zip the log and the alert name /home/user.
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        // The log keeps the D-Bus error's name; the alert gives the reason in words.
        TVN_LOG(TVNLOG_WARNING, u"The folder %@ of the saved logs could not be shown: %@", folder,
                result.failureDescription());
        // Checked only after logging, so the failure is recorded even when no screen is left to
        // show the alert.
        auto strong = presenter.lock();
        if (!strong)
            return;
        EASTestAlerts::alertOnViewController(
            strong.get(), fnd::localized(QStringLiteral("MailComposeFolderNotShownAlertTitle")),
            fnd::format(fnd::localized(QStringLiteral("MailComposeFolderNotShownAlertText")), folder,
                        result.reasonsInWords()),
            {});
    });
}
