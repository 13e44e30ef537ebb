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
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace {

bool showFolderOnDesktop(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

std::shared_ptr<AlertButton> button(const QString& key, ui::AlertActionStyle style,
                                    ui::AlertAction::Handler action = {}) {
    return AlertButton::alertButtonWithTitle(fnd::localized(key), style, std::move(action));
}

} // namespace

EASTestSendLogsFlow::EASTestSendLogsFlow(const std::shared_ptr<ui::ViewController>& presenter,
                                         std::shared_ptr<ui::FileSavePanel> savePanel, ShowFolder showFolder)
    : presenter_(presenter)
    , savePanel_(savePanel ? std::move(savePanel) : ui::FileSavePanel::desktop())
    , showFolder_(showFolder ? std::move(showFolder) : ShowFolder(&showFolderOnDesktop)) {}

void EASTestSendLogsFlow::composerFinished(ui::MailComposeViewController& composer,
                                           ui::MailComposeResult result,
                                           const std::optional<fnd::Error>& error) const {
    if (result != ui::MailComposeResult::Failed) {
        composer.dismissViewControllerAnimated(true);
        return;
    }
    TVN_LOG(TVNLOG_WARNING, u"The mail was not handed over: %@",
            error ? error->localizedDescription() : QString());
    // The bundle the mail carried, kept for the save offer.
    std::optional<QByteArray> carried;
    for (const auto& attachment : composer.attachments())
        if (attachment.fileName == QString::fromUtf16(kBundleFileName))
            carried = attachment.data;
    auto self = *this;
    composer.dismissViewControllerAnimated(true, [self, carried]() {
        self.alertWithSaveOffer(fnd::localized(QStringLiteral("MailComposeHandOverFailedAlertTitle")),
                                fnd::localized(QStringLiteral("MailComposeHandOverFailedAlertText")),
                                carried ? Bundle([carried] { return carried; }) : Bundle());
    });
}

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
        const std::optional<QByteArray> data = bundle();
        fnd::DispatchQueue::main()->async([self, data] {
            EASProgressIndicator::dismissGlobalHud();
            self.chooseWhereToSave(data);
        });
    });
}

void EASTestSendLogsFlow::chooseWhereToSave(const std::optional<QByteArray>& data) const {
    auto presenter = presenter_.lock();
    if (!presenter)
        return;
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
                                   if (path)
                                       self.writeBundle(*data, *path);
                               });
}

void EASTestSendLogsFlow::writeBundle(const QByteArray& data, const QString& path) const {
    auto presenter = presenter_.lock();
    if (!presenter)
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        EASTestAlerts::alertOnViewController(
            presenter.get(), fnd::localized(QStringLiteral("MailComposeLogsNotSavedAlertTitle")),
            fnd::format(fnd::localized(QStringLiteral("MailComposeLogsNotSavedAlertText")),
                        QDir::toNativeSeparators(path), file.errorString()),
            {});
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    auto showFolder = showFolder_;
    EASTestAlerts::alertOnViewController(
        presenter.get(), fnd::localized(QStringLiteral("MailComposeLogsSavedAlertTitle")),
        fnd::format(fnd::localized(QStringLiteral("MailComposeLogsSavedAlertText")),
                    QDir::toNativeSeparators(path)),
        {button(QStringLiteral("MailComposeShowInFolder"), ui::AlertActionStyle::Default,
                [showFolder, folder](ui::AlertAction&) { showFolder(folder); }),
         button(QStringLiteral("EASTestAlertOK"), ui::AlertActionStyle::Cancel)});
}
