// A link sheet's rows on the desktop's own URL handlers: in temporary XDG folders a recording
// handler (a small script) takes "tel:" and "sms:" links; the phone sheet offers exactly what it can
// open, and its "Call" and "Send Message" rows reach the handler through the shell's XDG opener.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "app/shell/XdgUrlOpener.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/MessageComposer.h"
#include "ui/toolkit/CustomActionSheetFactory.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace sheet_urls_desktop_test {

using namespace Qt::StringLiterals;

// Sets the variables for the life of the object, then puts them back.
class ScopedVariables {
public:
    // Only the first call for a name saves what was there, so setting a name twice still brings
    // back the value from before the object. An absent value unsets the variable, which is not the
    // same as setting it to an empty string.
    void set(const char* name, const std::optional<QString>& value) {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                : std::nullopt);
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    // Runs on the early return of a failed assertion too, so a later test in the same process does
    // not inherit the temporary folders.
    ~ScopedVariables() {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // An absent value means the variable was not set at all; one that was set but empty comes back
    // set and empty.
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

struct Composer : CustomActionSheetMessageComposeProtocol {
    void presentMFMessageComposeViewControllerForRecipient(const QString& recipient) override {
        ui::MessageComposer::composeMessageToRecipient(recipient);
    }
};

TEST(SheetUrlsDesktop, PhoneSheetRowsReachTheDesktopsHandlers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared after the folder and so destroyed before it: the variables are back before the
    // folders they name are deleted.
    ScopedVariables env;
    env.set("XDG_DATA_HOME", dir.filePath(u"data"_s));
    env.set("XDG_CONFIG_HOME", dir.filePath(u"config"_s));
    env.set("XDG_DATA_DIRS", dir.filePath(u"system"_s));
    env.set("XDG_CONFIG_DIRS", dir.filePath(u"system-config"_s));
    env.set("XDG_RUNTIME_DIR", dir.filePath(u"runtime"_s));
    env.set("DISPLAY", u":99"_s); // xdg-open asks the desktop's handlers only with a display
    // The XDG tools choose a desktop's own programs by variables such as these; without them they
    // fall back to the files in the folders set above.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER", "DBUS_SESSION_BUS_ADDRESS"})
        env.set(name, std::nullopt);
    for (const char* folder : {"data/applications", "config", "system", "system-config", "runtime"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QString::fromLatin1(folder))));
    QFile::setPermissions(dir.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString record = dir.filePath(u"record.txt"_s);
    const QString script = dir.filePath(u"record.sh"_s);
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    // arg() fills in only %1 and leaves printf's %s alone. The handler appends its first argument
    // as one line, so several links can share the record.
    scriptFile.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    scriptFile.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile entry(dir.filePath(u"data/applications/phone-recorder.desktop"_s));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // Here %1 becomes the script's path, while %u stays in the entry for the desktop, which puts
    // the link in its place.
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Phone recorder\nExec=%1 %u\n"
                               "MimeType=x-scheme-handler/tel;x-scheme-handler/sms;\n")
                    .arg(script)
                    .toUtf8());
    entry.close();
    for (const QString& scheme : {u"tel"_s, u"sms"_s}) {
        const auto result = testsupport::runProgram(
            {u"xdg-mime"_s, u"default"_s, u"phone-recorder.desktop"_s, u"x-scheme-handler/"_s + scheme}, 60);
        ASSERT_TRUE(result && result->exitCode == 0);
    }
    // The handlers are static state that would outlive this test; the destructor clears them even
    // when an assertion returns early.
    struct ResetOpener {
        ~ResetOpener() { fnd::UrlOpener::setHandlers(nullptr, nullptr); }
    } resetOpener;
    XdgUrlOpener::install();

    // Calls and texts have a handler; FaceTime has none, so those rows are left out.
    auto composer = std::make_shared<Composer>();
    auto sheet = CustomActionSheetFactory::customActionSheetForURL(*fnd::Url::fromString(u"tel:+15550100"_s),
                                                                   u"+1 555 0100"_s, composer);
    ASSERT_TRUE(sheet);
    QStringList titles;
    // No row count is asked for: the first row without an action ends the loop. The two link rows
    // are run as they are met, while Copy is only listed.
    for (qsizetype row = 0;; ++row) {
        auto action = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(row, 0));
        if (!action)
            break;
        titles << action->title;
        if (action->title == u"Call" || action->title == u"Send Message")
            action->handler(*action);
    }
    EXPECT_EQ(titles, (QStringList{u"Call"_s, u"Send Message"_s, u"Copy"_s}));

    QFile recorded(record);
    // The handler runs as a process of its own, so the record may be missing or incomplete when
    // first looked at. Opening it again on each try reads it from the start, and the two links may
    // arrive in either order.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (!recorded.open(QIODevice::ReadOnly))
                return false;
            const QByteArray lines = recorded.readAll();
            recorded.close();
            return lines.contains("tel:+15550100") && lines.contains("sms:+15550100");
        },
        30));
}

} // namespace sheet_urls_desktop_test
