// A file shown in the desktop's file manager, each case on a private session bus of its own
// (dbus-daemon) named by DBUS_SESSION_BUS_ADDRESS: python3-dbusmock playing the file manager
// (file_manager.py, recording every ShowItems call) and a stand-in xdg-open alone on PATH that
// records its arguments and ends with a chosen exit status. The file lies in a folder whose name has
// a space and a letter outside ASCII, so the URI the file manager receives is percent-encoded.
#include "platform/desktop/ShowInFolder.h"

#include "PeerProcess.h"
#include "PrivateSessionBus.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using desktop::ShowInFolderResult;

namespace show_in_folder_test {

namespace {

// The "file:" URI of an absolute path, every byte outside the unreserved characters and "/"
// percent-encoded (written here without QUrl, which the layer uses).
QString fileUri(const QString& path) {
    QString uri = u"file://"_s;
    for (const char c : path.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || QByteArrayView("-._~/").contains(c))
            uri += QLatin1Char(c);
        else
            uri += u"%%1"_s.arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return uri;
}

// The file manager on `bus`, answering as `answer` says; waits until it holds its name.
std::unique_ptr<testsupport::PeerProcess> startFileManager(const testsupport::PrivateSessionBus& bus,
                                                           const QString& answer, const QString& record) {
    const QString parameters =
        QString::fromUtf8(QJsonDocument(QJsonObject{{u"answer"_s, answer}, {u"record"_s, record}})
                              .toJson(QJsonDocument::Compact));
    auto manager = std::make_unique<testsupport::PeerProcess>(
        u"dbusmock file manager"_s,
        QStringList{u"/usr/bin/python3"_s, u"-m"_s, u"dbusmock"_s, u"--template"_s,
                    QStringLiteral(VESQUOR_FILE_MANAGER_TEMPLATE), u"--parameters"_s, parameters},
        bus.filePath(u"file-manager.log"_s), testsupport::PeerProcess::Mode::Child,
        QStringList{u"DBUS_SESSION_BUS_ADDRESS="_s + bus.address()});
    const QString connection = u"show-in-folder-test-watch"_s;
    const auto closeWatch = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    manager->waitUntilReady([&]() -> std::optional<QString> {
        auto watch = QDBusConnection::connectToBus(bus.address(), connection);
        if (watch.isConnected() && watch.interface()->isServiceRegistered(u"org.freedesktop.FileManager1"_s))
            return u"org.freedesktop.FileManager1"_s;
        return std::nullopt;
    });
    return manager;
}

// The JSON lines the file manager recorded.
std::vector<QJsonObject> recordedCalls(const QString& record) {
    std::vector<QJsonObject> calls;
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            calls.push_back(QJsonDocument::fromJson(line).object());
    return calls;
}

// The desktop's way, waited for.
std::optional<ShowInFolderResult> show(const QString& path, desktop::ShowInFolderBounds bounds = {}) {
    std::optional<ShowInFolderResult> result;
    desktop::showInFileManager(
        path, [&](const ShowInFolderResult& r) { result = r; }, bounds);
    testsupport::waitUntil([&] { return result.has_value(); }, 30);
    return result;
}

} // namespace

class ShowInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        folder_ = root_.filePath(u"Saved logs \u00e9t\u00e9"_s);
        ASSERT_TRUE(QDir().mkpath(folder_));
        file_ = QDir(folder_).filePath(u"Logs \u00fc.zip"_s);
        QFile file(file_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK");
        file.close();
        ASSERT_TRUE(QDir().mkpath(bin()));
        qputenv("PATH", bin().toUtf8());
    }

    // A stand-in xdg-open alone on PATH: records its arguments (one a line) in openerRecord(), then
    // ends with `exitStatus`, or (when it is negative) sleeps until it is killed.
    void installFolderOpener(int exitStatus) {
        QFile script(QDir(bin()).filePath(u"xdg-open"_s));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                    "/bin/mv '%1.tmp' '%1'\n")
                         .arg(openerRecord())
                         .toUtf8());
        script.write(exitStatus < 0 ? QByteArray("exec /bin/sleep 60\n")
                                    : "exit " + QByteArray::number(exitStatus) + '\n');
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList openerArguments() const {
        QFile file(openerRecord());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString bin() const { return root_.filePath(u"bin"_s); }
    QString openerRecord() const { return root_.filePath(u"xdg-open-args.txt"_s); }
    QString managerRecord() const { return root_.filePath(u"show-items.jsonl"_s); }

    testsupport::ScopedEnvironment environment_{"DBUS_SESSION_BUS_ADDRESS", "PATH"};
    QTemporaryDir root_;
    QString folder_;
    QString file_;
};

TEST_F(ShowInFolder, TheFileManagerShowsTheFileElseXdgOpenItsFolderElseBothReasonsAreGiven) {
    enum class Bus { FileManager, NoFileManager, None };
    struct Case {
        const char* name;
        Bus bus;
        const char16_t* answer;    // the file manager's (with Bus::FileManager)
        std::optional<int> opener; // the stand-in's exit status (-1: never ends); nothing: none on PATH
        ShowInFolderResult::Way way;
        const char16_t* busError; // the D-Bus error's name; empty: none
        std::optional<int> openerExitStatus;
        const char16_t* description; // a part of failureDescription()
    };
    const Case cases[] = {
        {"the file manager answers", Bus::FileManager, u"ok", 0, ShowInFolderResult::Way::FileManager, u"",
         std::nullopt, u""},
        {"the file manager answers with an error", Bus::FileManager, u"error", 0,
         ShowInFolderResult::Way::FolderOpener, u"org.freedesktop.FileManager1.Error.Failed", 0, u""},
        {"no file manager on the bus", Bus::NoFileManager, nullptr, 0, ShowInFolderResult::Way::FolderOpener,
         u"org.freedesktop.DBus.Error.ServiceUnknown", 0, u""},
        {"no file manager and xdg-open fails", Bus::NoFileManager, nullptr, 3,
         ShowInFolderResult::Way::NotShown, u"org.freedesktop.DBus.Error.ServiceUnknown", 3,
         u"xdg-open ended with exit status 3. The file manager could not be asked over D-Bus: "
         u"org.freedesktop.DBus.Error.ServiceUnknown: "},
        // No bus known: nobody is asked, and the reason says so.
        {"no bus at all", Bus::None, nullptr, 0, ShowInFolderResult::Way::FolderOpener, u"", 0, u""},
        {"no bus and no xdg-open", Bus::None, nullptr, std::nullopt, ShowInFolderResult::Way::NotShown, u"",
         std::nullopt,
         u"No such file or directory. The file manager could not be asked over D-Bus: there is no session "
         u"bus."},
        {"a file manager that never answers and an xdg-open that never ends", Bus::FileManager, u"hang", -1,
         ShowInFolderResult::Way::NotShown, u"org.freedesktop.DBus.Error.NoReply", std::nullopt,
         u"xdg-open did not end within 2000 ms."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(openerRecord());
        QFile::remove(managerRecord());
        QFile::remove(QDir(bin()).filePath(u"xdg-open"_s));
        if (c.opener)
            installFolderOpener(*c.opener);
        std::unique_ptr<testsupport::PrivateSessionBus> bus;
        std::unique_ptr<testsupport::PeerProcess> manager;
        if (c.bus == Bus::None) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        } else {
            bus = std::make_unique<testsupport::PrivateSessionBus>();
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
            if (c.bus == Bus::FileManager)
                manager = startFileManager(*bus, QString::fromUtf16(c.answer), managerRecord());
        }
        const bool hangs = c.opener == -1;
        const auto result =
            show(file_, hangs ? desktop::ShowInFolderBounds{500, 2000} : desktop::ShowInFolderBounds{});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->way, c.way);
        EXPECT_EQ(result->shown(), c.way != ShowInFolderResult::Way::NotShown);
        const QString busError = QString::fromUtf16(c.busError);
        EXPECT_EQ(result->busErrorName, busError) << result->busErrorMessage.toStdString();
        if (c.bus == Bus::None)
            EXPECT_EQ(result->busErrorMessage, u"there is no session bus"_s);
        EXPECT_EQ(result->folderOpenerExitStatus, c.openerExitStatus);
        EXPECT_TRUE(result->pathError.isEmpty());
        if (result->shown())
            EXPECT_TRUE(result->failureDescription().isEmpty());
        else
            EXPECT_TRUE(result->failureDescription().contains(QString::fromUtf16(c.description)))
                << result->failureDescription().toStdString();

        // The file manager, when there was one, got the file's URI and an empty startup id.
        std::vector<QJsonObject> calls = recordedCalls(managerRecord());
        if (c.bus == Bus::FileManager) {
            // (One that never answers may write its record after the caller stopped waiting.)
            testsupport::waitUntil([&] { return !(calls = recordedCalls(managerRecord())).empty(); });
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0][u"uris"_s].toArray(), QJsonArray{fileUri(file_)});
            EXPECT_TRUE(fileUri(file_).contains(u"Saved%20logs%20%C3%A9t%C3%A9/Logs%20%C3%BC.zip"_s));
            EXPECT_EQ(calls[0][u"startupId"_s].toString(u"absent"_s), u"");
        } else {
            EXPECT_TRUE(calls.empty());
        }
        // xdg-open ran on the folder, alone as its argument, only when the file manager did not show it.
        if (c.way == ShowInFolderResult::Way::FileManager || !c.opener)
            EXPECT_FALSE(QFile::exists(openerRecord()));
        else
            EXPECT_EQ(openerArguments(), QStringList{folder_});
    }
}

// A session bus that hangs (it never finishes the login exchange, or logs in and never answers:
// tests/support/hanging_bus.py) is not connected to: the file manager is given up within the bound,
// with the reason, xdg-open shows the folder, and nothing ends the process (a connection Qt made
// to such a bus failed after 25 s and libdbus then aborted).
TEST_F(ShowInFolder, ABusThatHangsIsGivenUpWithinTheBoundAndNothingAborts) {
    installFolderOpener(0);
    const struct {
        const char16_t* mode;
        const char16_t* why;
    } cases[] = {
        {u"no-login", u"did not finish the login exchange within 500 ms"},
        {u"no-answer", u"logged in but did not answer within 500 ms"},
    };
    for (const auto& c : cases) {
        const QString mode = QString::fromUtf16(c.mode);
        SCOPED_TRACE(mode.toStdString());
        QFile::remove(openerRecord());
        const QString socket = root_.filePath(mode + u".sock"_s);
        const QString log = root_.filePath(mode + u".log"_s);
        testsupport::PeerProcess bus(
            u"hanging bus"_s,
            {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_HANGING_BUS_SCRIPT), socket, mode}, log);
        bus.waitUntilReady([&]() -> std::optional<QString> {
            const auto text = testsupport::readTrimmed(log);
            return text && text->contains(u"ready"_s) ? text : std::nullopt;
        });
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
        const auto result = show(file_, desktop::ShowInFolderBounds{500, 10000});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->way, ShowInFolderResult::Way::FolderOpener);
        EXPECT_EQ(result->busErrorName, u"org.freedesktop.DBus.Error.NoServer"_s);
        EXPECT_TRUE(result->busErrorMessage.contains(QString::fromUtf16(c.why)))
            << result->busErrorMessage.toStdString();
        EXPECT_EQ(openerArguments(), QStringList{folder_});
    }
}

TEST_F(ShowInFolder, APathThatNamesNothingIsRefusedWithoutTryingEither) {
    testsupport::PrivateSessionBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    auto manager = startFileManager(bus, u"ok"_s, managerRecord());
    installFolderOpener(0);
    for (const QString& path : {QDir(folder_).filePath(u"missing.zip"_s), QString()}) {
        SCOPED_TRACE(path.toStdString());
        const auto result = show(path);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->shown());
        EXPECT_FALSE(result->pathError.isEmpty());
        EXPECT_EQ(result->failureDescription(), result->pathError);
        if (!path.isEmpty())
            EXPECT_TRUE(result->pathError.contains(path)) << result->pathError.toStdString();
    }
    EXPECT_TRUE(recordedCalls(managerRecord()).empty());
    EXPECT_FALSE(QFile::exists(openerRecord()));
}

// Names as they are on disk: a file whose name is not UTF-8 (a Latin-1 byte), named as a QString reads
// it (a replacement character where the byte was), is shown: the file manager gets the URI of its
// bytes, and without a file manager xdg-open gets its folder; in a folder whose name is not UTF-8,
// xdg-open gets the URI of the folder's bytes. Such a file was reported "does not exist".
TEST_F(ShowInFolder, NamesThatAreNotUtf8AreFoundByTheirBytes) {
    const QByteArray root = QFile::encodeName(root_.path());
    const QByteArray plainFolder = QFile::encodeName(folder_);
    const QByteArray latinFolder = root + "/Saved \xE9t\xE9";
    ASSERT_EQ(::mkdir(latinFolder.constData(), 0700), 0);
    const struct {
        const char* name;
        QByteArray folder;
        bool fileManager;
        QString uri;    // what the file manager gets
        QString opener; // what xdg-open gets
    } cases[] = {
        {"the file manager", plainFolder, true, fileUri(folder_) + u"/Logs%20%FC.zip"_s, QString()},
        {"xdg-open", plainFolder, false, QString(), folder_},
        {"xdg-open on a folder that is not UTF-8", latinFolder, false, QString(),
         u"file://"_s + QString::fromLatin1(root.toPercentEncoding("/")) + u"/Saved%20%E9t%E9"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.folder + "/Logs \xFC.zip";
        const int made = ::open(bytes.constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(made, 0);
        ::close(made);
        const QString named = QFile::decodeName(bytes);
        ASSERT_FALSE(QFile::exists(named)) << "the text does not carry the name's bytes";
        QFile::remove(openerRecord());
        QFile::remove(managerRecord());
        installFolderOpener(0);
        testsupport::PrivateSessionBus bus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        std::unique_ptr<testsupport::PeerProcess> manager;
        if (c.fileManager)
            manager = startFileManager(bus, u"ok"_s, managerRecord());
        const auto result = show(named);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->shown()) << result->failureDescription().toStdString();
        EXPECT_TRUE(result->pathError.isEmpty());
        if (c.fileManager) {
            const std::vector<QJsonObject> calls = recordedCalls(managerRecord());
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0][u"uris"_s].toArray(), QJsonArray{c.uri});
            EXPECT_FALSE(QFile::exists(openerRecord()));
        } else {
            EXPECT_EQ(openerArguments(), QStringList{c.opener});
        }
        ::unlink(bytes.constData());
    }
}

// A folder removed while the file manager is slow to answer is not handed to xdg-open: the result
// says it no longer exists, and xdg-open never ran (it was run on the missing folder).
TEST_F(ShowInFolder, AFolderGoneWhileTheFileManagerWasAskedIsNotOpened) {
    testsupport::PrivateSessionBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    auto manager = startFileManager(bus, u"hang"_s, managerRecord());
    installFolderOpener(0);
    std::optional<ShowInFolderResult> result;
    desktop::showInFileManager(
        file_, [&](const ShowInFolderResult& r) { result = r; }, desktop::ShowInFolderBounds{1500, 2000});
    ASSERT_TRUE(QDir(folder_).removeRecursively());
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 30));
    EXPECT_FALSE(result->shown());
    EXPECT_EQ(result->busErrorName, u"org.freedesktop.DBus.Error.NoReply"_s);
    EXPECT_TRUE(result->failureDescription().contains(u"The folder "_s + folder_ + u" no longer exists."_s))
        << result->failureDescription().toStdString();
    EXPECT_FALSE(QFile::exists(openerRecord()));
}

} // namespace show_in_folder_test
