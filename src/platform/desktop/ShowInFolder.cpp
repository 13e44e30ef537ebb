#include "platform/desktop/ShowInFolder.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SessionBus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <atomic>
#include <dirent.h>
#include <initializer_list>
#include <sys/stat.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace desktop {

namespace {

constexpr auto kFileManagerService = u"org.freedesktop.FileManager1";
constexpr auto kFileManagerPath = u"/org/freedesktop/FileManager1";
constexpr auto kFileManagerInterface = u"org.freedesktop.FileManager1";
constexpr auto kFolderOpener = u"xdg-open";

// `text` ending in a full stop.
QString sentence(QString text) {
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return text;
}

struct BusError {
    QString name;
    QString message;
};

bool existsOnDisk(const QByteArray& path) {
    struct stat status = {};
    return ::stat(path.constData(), &status) == 0;
}

// The bytes on disk of an absolute path: its local encoding when that names something; else each
// name matched against the entries of its folder by the text they decode to (a name that is not valid
// in the local encoding, not UTF-8, decodes with replacement characters, which encoding does not
// undo). Nothing when a name matches no entry, or more than one.
std::optional<QByteArray> pathOnDisk(const QString& absolute) {
    const QByteArray encoded = QFile::encodeName(absolute);
    if (existsOnDisk(encoded))
        return encoded;
    QByteArray resolved;
    for (const QString& name : absolute.split(u'/', Qt::SkipEmptyParts)) {
        QByteArray found;
        const QByteArray candidate = resolved + '/' + QFile::encodeName(name);
        if (existsOnDisk(candidate)) {
            found = candidate;
        } else {
            DIR* folder = ::opendir(resolved.isEmpty() ? "/" : resolved.constData());
            if (!folder)
                return std::nullopt;
            int matches = 0;
            while (const dirent* entry = ::readdir(folder)) {
                if (QFile::decodeName(entry->d_name) == name && ++matches == 1)
                    found = resolved + '/' + QByteArray(entry->d_name);
            }
            ::closedir(folder);
            if (matches != 1)
                return std::nullopt;
        }
        resolved = found;
    }
    return resolved.isEmpty() ? std::nullopt : std::optional<QByteArray>(resolved);
}

// Whether the bytes are the local encoding of a text (so that a QString carries them whole).
bool isTextual(const QByteArray& path) {
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

// The "file:" URI of a path's bytes on disk, every byte but the unreserved ones and "/" percent-encoded.
QString fileUriOfBytes(const QByteArray& path) {
    return u"file://"_s + QString::fromLatin1(path.toPercentEncoding("/"));
}

// ShowItems on a connection of its own to the session bus at `address` (the standard session bus
// when empty): the process's shared session-bus connection is made once and would keep talking to
// the bus of its start. Blocks for at most `timeoutMs` once connected, so it runs on a worker.
// Nothing when the file manager answered.
std::optional<BusError> askFileManager(const QString& address, const QString& uri, int timeoutMs) {
    // Without a session bus (none known, so none may be launched) there is nobody to ask.
    if (address == QLatin1String(fnd::SessionBus::kDisabledAddress))
        return BusError{QString(), u"there is no session bus"_s};
    // A bus that hangs (no login, or no answer once logged in) would hold Qt's connection for 25 s,
    // and its failed connection then ends the process in libdbus's check of connections dropped
    // without being closed: the bus is probed within the bound first, and only one that answered is
    // connected to.
    const QByteArray probed = address.isEmpty() ? fnd::SessionBus::address() : address.toLocal8Bit();
    if (!probed.isEmpty()) {
        const fnd::SessionBus::ProbeResult answered = fnd::SessionBus::probe(probed, timeoutMs);
        if (!answered.answered)
            return BusError{u"org.freedesktop.DBus.Error.NoServer"_s, u"The session bus "_s + answered.why};
    }
    static std::atomic<int> connections{0};
    const QString name = u"vesquor-show-in-folder-"_s + QString::number(++connections);
    std::optional<BusError> error;
    {
        QDBusConnection bus = address.isEmpty()
                                  ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                  : QDBusConnection::connectToBus(address, name);
        if (!bus.isConnected()) {
            const QDBusError why = bus.lastError();
            error = BusError{why.isValid() ? why.name() : u"org.freedesktop.DBus.Error.Disconnected"_s,
                             why.isValid() ? why.message() : u"No session bus could be reached."_s};
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromUtf16(kFileManagerService), QString::fromUtf16(kFileManagerPath),
                QString::fromUtf16(kFileManagerInterface), u"ShowItems"_s);
            call << QStringList{uri} << QString();
            const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
            if (reply.type() == QDBusMessage::ErrorMessage)
                error = BusError{reply.errorName(), reply.errorMessage()};
            else if (reply.type() != QDBusMessage::ReplyMessage)
                error = BusError{u"org.freedesktop.DBus.Error.NoReply"_s, u"No reply came."_s};
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return error;
}

// One run of xdg-open on a folder. Lives beside the application object, so that a run still going
// when its caller went is neither cut short nor left without a reaper; deletes itself when xdg-open
// ends. `done` gets the outcome once: its exit status, or why there is none.
class FolderOpenerRun : public QObject {
public:
    using Done = std::function<void(std::optional<int> exitStatus, QString error)>;

    FolderOpenerRun(const QString& folder, int boundMs, Done done)
        : QObject(QCoreApplication::instance())
        , done_(std::move(done)) {
        process_.setProgram(QString::fromUtf16(kFolderOpener));
        process_.setArguments({folder});
        // The handler xdg-open starts inherits these: no pipe it could find closed later.
        process_.setStandardInputFile(QProcess::nullDevice());
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            report(std::nullopt, sentence(u"xdg-open could not be started: "_s + process_.errorString()));
            deleteLater();
        });
        connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit)
                report(code, code == 0 ? QString() : u"xdg-open ended with exit status %1."_s.arg(code));
            else
                report(std::nullopt, u"xdg-open ended abnormally."_s);
            deleteLater();
        });
        bound_.setSingleShot(true);
        connect(&bound_, &QTimer::timeout, this, [this, boundMs] {
            report(std::nullopt, u"xdg-open did not end within %1 ms."_s.arg(boundMs));
            process_.kill(); // finished follows and deletes the run
        });
        bound_.start(boundMs);
        process_.start();
    }

private:
    void report(std::optional<int> exitStatus, const QString& error) {
        bound_.stop();
        if (auto done = std::exchange(done_, {}))
            done(exitStatus, error);
    }

    QProcess process_;
    QTimer bound_;
    Done done_;
};

} // namespace

QString ShowInFolderResult::failureDescription() const {
    if (shown())
        return {};
    if (!pathError.isEmpty())
        return pathError;
    QStringList reasons;
    if (!folderOpenerError.isEmpty())
        reasons << folderOpenerError;
    if (!busErrorName.isEmpty() || !busErrorMessage.isEmpty()) {
        const QString message = sentence(busErrorMessage);
        QString why = busErrorName;
        if (!message.isEmpty())
            why += (why.isEmpty() ? QString() : u": "_s) + message;
        reasons << u"The file manager could not be asked over D-Bus: "_s + sentence(why);
    }
    return reasons.join(u' ');
}

QString ShowInFolderResult::reasonsInWords() const {
    if (shown())
        return {};
    if (!pathError.isEmpty())
        return pathError;
    QStringList reasons;
    if (!folderOpenerError.isEmpty())
        reasons << folderOpenerError;
    if (!busErrorName.isEmpty() || !busErrorMessage.isEmpty()) {
        const QString name = busErrorName;
        const auto named = [&](std::initializer_list<const char16_t*> names) {
            for (const char16_t* known : names)
                if (name == QStringView(known))
                    return true;
            return false;
        };
        if (name.isEmpty())
            reasons << u"There is no session bus to ask a file manager on."_s;
        else if (named({u"org.freedesktop.DBus.Error.ServiceUnknown",
                        u"org.freedesktop.DBus.Error.NameHasNoOwner"}))
            reasons << u"No file manager answers on the session bus."_s;
        else if (named({u"org.freedesktop.DBus.Error.NoReply", u"org.freedesktop.DBus.Error.Timeout",
                        u"org.freedesktop.DBus.Error.TimedOut"}))
            reasons << u"The file manager did not answer in time."_s;
        else if (named({u"org.freedesktop.DBus.Error.NoServer", u"org.freedesktop.DBus.Error.Disconnected"}))
            reasons << u"The session bus did not answer."_s;
        else if (named({u"org.freedesktop.DBus.Error.UnknownMethod",
                        u"org.freedesktop.DBus.Error.UnknownObject",
                        u"org.freedesktop.DBus.Error.UnknownInterface"}))
            reasons << u"The file manager on the session bus cannot show files."_s;
        else if (name.startsWith(u"org.freedesktop.DBus.Error."_s) || busErrorMessage.trimmed().isEmpty())
            reasons << u"The file manager could not be asked."_s;
        else
            // The file manager's own refusal, in its words.
            reasons << u"The file manager did not show it: "_s + sentence(busErrorMessage);
    }
    return reasons.join(u' ');
}

void showInFileManager(const QString& filePath, ShowInFolderDone done, ShowInFolderBounds bounds) {
    const QFileInfo file(filePath);
    // Found by its bytes on disk, a name that is not UTF-8 too.
    const std::optional<QByteArray> onDisk =
        filePath.isEmpty() ? std::nullopt : pathOnDisk(file.absoluteFilePath());
    if (!onDisk) {
        ShowInFolderResult result;
        result.pathError =
            filePath.isEmpty() ? u"No file was named."_s : u"%1 does not exist."_s.arg(filePath);
        fnd::DispatchQueue::main()->async([done = std::move(done), result] {
            if (done)
                done(result);
        });
        return;
    }
    const QByteArray folderBytes = onDisk->left(std::max<qsizetype>(1, onDisk->lastIndexOf('/')));
    // A path a text carries whole is given as its text; one whose bytes are not UTF-8 as the URI
    // of its bytes (xdg-open takes either).
    const QString uri = isTextual(*onDisk)
                            ? QUrl::fromLocalFile(QFile::decodeName(*onDisk)).toString(QUrl::FullyEncoded)
                            : fileUriOfBytes(*onDisk);
    const QString folder =
        isTextual(folderBytes) ? QFile::decodeName(folderBytes) : fileUriOfBytes(folderBytes);
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    fnd::DispatchQueue::global(fnd::DispatchQoS::UserInitiated)
        ->async([address, uri, folder, folderBytes, bounds, done = std::move(done)] {
            const std::optional<BusError> busError = askFileManager(address, uri, bounds.fileManagerMs);
            fnd::DispatchQueue::main()->async([busError, folder, folderBytes, bounds, done] {
                ShowInFolderResult result;
                if (!busError) {
                    result.way = ShowInFolderResult::Way::FileManager;
                    if (done)
                        done(result);
                    return;
                }
                result.busErrorName = busError->name;
                result.busErrorMessage = busError->message;
                // The folder may have gone while the file manager was asked: xdg-open is not given it.
                if (!existsOnDisk(folderBytes)) {
                    result.folderOpenerError =
                        u"The folder %1 no longer exists."_s.arg(QFile::decodeName(folderBytes));
                    if (done)
                        done(result);
                    return;
                }
                new FolderOpenerRun(
                    folder, bounds.folderOpenerMs,
                    [result, done](std::optional<int> exitStatus, const QString& error) mutable {
                        result.folderOpenerExitStatus = exitStatus;
                        result.folderOpenerError = error;
                        if (exitStatus == 0)
                            result.way = ShowInFolderResult::Way::FolderOpener;
                        if (done)
                            done(result);
                    });
            });
        });
}

ShowInFolder desktopShowInFolder() {
    return
        [](const QString& filePath, ShowInFolderDone done) { showInFileManager(filePath, std::move(done)); };
}

} // namespace desktop
