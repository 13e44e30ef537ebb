// The Folder Not Shown alert as a user meets it: the application as it composes itself, a passed
// run against the real ActiveSync server, its report's Send Logs on a desktop without a mail client
// (no xdg-email), the logs saved through the real save panel into a home folder with a long path,
// then Show in Folder on a private session bus with no file manager and an xdg-open that fails (a
// stand-in alone on PATH). The alert gives the reasons in words, the D-Bus error's name stays in the
// log, and no line of the alert breaks a word: the long folder breaks only after its separators.
#include "LayoutChecks.h"
#include "LogCapture.h"
#include "PrivateSessionBus.h"
#include "ScopedEnvironment.h"
#include "SogoPeer.h"
#include "ToolAsAUserFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "app/composition/ApplicationComposition.h"
#include "diagnostics/ui/EASTestReportScreens.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FileSavePanel.h"
#include "store/TKUserManager.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

namespace folder_not_shown_sogo_test {

using namespace Qt::StringLiterals;

class FolderNotShown : public tool_as_a_user::ToolAsAUserFixture {
protected:
    void TearDown() override {
        if (delegate && delegate->window())
            if (auto root = delegate->window()->rootViewController())
                root->dismissViewControllerAnimated(false);
        const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
        composition_.tearDown();
        if (const auto account = ASController::sharedInstance().accountWithId(accountId))
            EXPECT_TRUE(testsupport::waitUntil([&] { return account->waitingSyncThreadCount() == 0; }, 180));
        ToolAsAUserFixture::TearDown();
    }
    ui::AlertController* waitForAlert(const QString& title) {
        ui::AlertController* alert = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            auto root = delegate->window()->rootViewController();
            alert = root ? dynamic_cast<ui::AlertController*>(root->topmostViewController()) : nullptr;
            return alert && alert->title() == title;
        })) << "no alert "
            << title.toStdString();
        return alert && alert->title() == title ? alert : nullptr;
    }
    void tapAlertAction(const QString& title) { tapOn(u"AlertAction:"_s + title); }
};

TEST_F(FolderNotShown, TheAlertGivesTheReasonInWordsAndBreaksNoWord) {
    ASSERT_NO_FATAL_FAILURE(launchAndType(
        {u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + u"/Microsoft-Server-ActiveSync"_s},
        sogo::kUser, u"EXAMPLE"_s, sogo::kPassword));
    ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    ui::NavigationController* report = waitForTheReport();
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(screen->serverTestsPassed().size(), 1u);

    // The desktop: a home folder with a long path, no mail client, an xdg-open that fails as it does
    // where no handler takes folders, and a session bus without a file manager.
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    const QString home =
        desktop.filePath(u"shared-diagnostics.example.test/home-of-alice-on-the-build-machine/Saved-Logs"_s);
    ASSERT_TRUE(QDir().mkpath(home));
    const QString bin = desktop.filePath(u"bin"_s);
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile opener(QDir(bin).filePath(u"xdg-open"_s));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testsupport::PrivateSessionBus bus;
    testsupport::ScopedEnvironment environment{"HOME", "PATH", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME"};
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(desktop.filePath(u"config"_s)));
    qputenv("PATH", QFile::encodeName(bin));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    tapOn(QString::fromUtf16(EASTestDiagnosticReportViewController::kSendButtonIdentifier));
    ASSERT_NE(waitForAlert(u"No Mail Account"_s), nullptr);
    tapAlertAction(u"Save Logs…"_s);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QString::fromUtf16(ui::kFileSavePanelObjectName) && w->isVisible())
                panel = qobject_cast<QFileDialog*>(w);
        return panel != nullptr;
    }));
    auto* name = panel->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(panel->directory().path(), home);
    QTest::keyClick(name, Qt::Key_Return); // the suggested name, in the home folder
    ASSERT_NE(waitForAlert(u"Logs Saved"_s), nullptr);
    tapAlertAction(u"Show in Folder"_s);

    ui::AlertController* alert = waitForAlert(u"Folder Not Shown"_s);
    ASSERT_NE(alert, nullptr);
    const QString message = alert->message();
    EXPECT_TRUE(message.startsWith(u"The folder "_s + home + u" could not be shown."_s))
        << message.toStdString();
    EXPECT_TRUE(message.contains(u"xdg-open ended with exit status 3."_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"No file manager answers on the session bus."_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"org.freedesktop"_s)) << message.toStdString();
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"D-Bus: org.freedesktop.DBus.Error.ServiceUnknown"_s).empty());

    // The message's lines as the alert draws them: the folder breaks only after its separators, and
    // every line fits the alert.
    auto window = delegate->window();
    window->layoutIfNeeded();
    auto* label = dynamic_cast<ui::Label*>(uitest::findVisible(*window, u"AlertMessage"_s));
    ASSERT_NE(label, nullptr);
    const ui::TextStyle style{label->font(), label->textColor(), label->textAlignment(),
                              label->lineBreakMode(), label->numberOfLines()};
    const double width = label->bounds().width();
    const auto lines = ui::TextRendering::laidLines(label->attributedText(), style, QSizeF(width, 0));
    QStringList shown;
    for (const auto& line : lines)
        shown << message.mid(line.start, line.end - line.start);
    const qsizetype folderStart = message.indexOf(home);
    const qsizetype folderEnd = folderStart + home.size();
    int brokenInTheFolder = 0;
    for (const auto& line : lines) {
        EXPECT_LE(line.width, width + 0.5) << shown.join(u'|').toStdString();
        if (line.end > folderStart && line.end < folderEnd) {
            ++brokenInTheFolder;
            EXPECT_TRUE(QStringView(u"/.-").contains(message.at(line.end - 1)))
                << "broken mid-word: " << shown.join(u'|').toStdString();
        }
    }
    EXPECT_GT(brokenInTheFolder, 0) << "the folder is wider than the alert: "
                                    << shown.join(u'|').toStdString();
    saveScreenshot(u"composition-folder-not-shown-alert"_s);
    tapAlertAction(u"OK"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return report->presentedViewController() == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(closeTheReport(*report));
}

} // namespace folder_not_shown_sogo_test
