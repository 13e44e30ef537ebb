/*
 * Asks for a path to save to with Qt's file dialog and hands the choice to a callback; no file is
 * written here. chooseSavePath returns once the dialog is open, and the answer comes later through
 * its finished signal.
 */
#include "platform/ui/FileSavePanel.h"

#include "platform/foundation/SafeFileName.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

namespace ui {

namespace {

class QtFileSavePanel : public FileSavePanel {
public:
    explicit QtFileSavePanel(QString folder)
        : folder_(std::move(folder)) {}
    void chooseSavePath(ViewController& presenter, const QString& title, const QString& suggestedName,
                        Done done) override {
        // The presenter's top-level window, which the window-modal dialog blocks; a presenter
        // without a loaded view gives a dialog without a parent.
        QWidget* parent =
            presenter.isViewLoaded() ? static_cast<QWidget*>(presenter.view())->window() : nullptr;
        auto* dialog = new QFileDialog(parent, title);
        dialog->setObjectName(QString::fromUtf16(kFileSavePanelObjectName));
        // Set before the other properties, as Qt expects of this option.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDirectory(startFolder());
        // The suggestion may carry an outside name: offered only as one safe file name.
        dialog->selectFile(fnd::safeFileName(suggestedName, QString()));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        // The callback is copied, as this method has returned by the time it runs. Cancelling, or
        // accepting with nothing chosen, gives nullopt.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            if (result == QDialog::Accepted && !chosen.isEmpty())
                done(chosen.first());
            else
                done(std::nullopt);
        });
        dialog->open();
    }

private:
    QString startFolder() const {
        if (!folder_.isEmpty())
            return folder_;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // A documents folder may be named but not exist; the home folder then stands in.
        return QDir(documents).exists() ? documents : QDir::homePath();
    }

    QString folder_;
};

} // namespace

std::shared_ptr<FileSavePanel> FileSavePanel::desktop(const QString& folder) {
    return std::make_shared<QtFileSavePanel>(folder);
}

} // namespace ui
