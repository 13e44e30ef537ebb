// A new message with a 10 MB attachment sent to the scripted ActiveSync stand-in at 14.1: the send
// operation's file step (the MIME text streamed from the stored rows and the attachment's file into
// the outbox's file) and its send step (the SendMail request, its body read from that file as it is
// uploaded, through the account controller and the engine), beside a reference that streams the
// same header lines and the base64 of the same file into a file and uploads that file with the curl
// program, in the same run. Each side runs in a process of its own, so that the peak resident memory
// of each is its own; the rounds are interleaved and the medians reported as a time ratio, with the
// peak memory of each side above what its process held before the send (its base: Qt, the store,
// the engine). Both sides' uploads are checked: the stand-in received a body of the length sent.
// Reported, never asserted.
//
//   bench_send_upload                      the comparison
//   bench_send_upload --child ours|reference PORT FILE   one side's send (internal)
#include "BenchmarkSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/DeviceProperties.h"
#include "activesync/services/SendMailOperation.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "ews_activesync_shared/ServerAccountInfo.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/FileManagerUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kAttachmentBytes = 10LL * 1024 * 1024;
constexpr int kRounds = 5;

using benchsupport::Run;
using benchsupport::runProgram;
using benchsupport::secondsSince;
using benchsupport::statusKiB;

QByteArray stubUrl(int port, const QByteArray& path) {
    return "http://127.0.0.1:" + QByteArray::number(port) + path;
}

// A control request to the stand-in (curl, so that neither side's process makes it).
std::optional<QByteArray> control(int port, const QByteArray& path, const QByteArray& body = {}) {
    std::vector<QByteArray> args{"curl", "-s", "--noproxy", "*"};
    if (!body.isNull())
        args.insert(args.end(), {"-X", "POST", "--data-binary", body});
    args.push_back(stubUrl(port, path));
    const auto run = runProgram(args);
    return run ? std::optional(run->output) : std::nullopt;
}

// The length of the last SendMail body the stand-in received; -1 when there is none.
qint64 lastSendMailLength(int port) {
    const auto requests = control(port, "/__requests");
    if (!requests)
        return -1;
    const QJsonArray array = QJsonDocument::fromJson(*requests).array();
    for (qsizetype i = array.size() - 1; i >= 0; --i) {
        const QJsonObject request = array.at(i).toObject();
        if (request.value(u"path"_s).toString().contains(u"Cmd=SendMail"_s))
            return request.contains(u"body_length"_s) ? request.value(u"body_length"_s).toInteger()
                                                      : request.value(u"body_hex"_s).toString().size() / 2;
    }
    return -1;
}

// ---- Our side: the send operation through the account controller and the engine ----

class ControllerDelegate : public SendMailServiceDelegate {
public:
    bool protectedDataAvailable() const override { return true; }
    std::shared_ptr<AsyncOperationHandle>
    asyncSendMailForAccountId(const QString& accountId, const std::shared_ptr<AsyncSendMailRequest>& request,
                              fnd::Error* error) override {
        return ASController::sharedInstance().asyncSendMailForAccountId(accountId, request, error);
    }
    std::shared_ptr<OutboxAttachmentDownload>
    getAttachmentSyncForAccountId(const QString&, const std::shared_ptr<FileAttachment>&, fnd::Block,
                                  OutboxAttachmentDownloads::FailureCallback, fnd::Block,
                                  fnd::Error* error) override {
        fnd::setError(error, fnd::Error(u"bench"_s, 1));
        return nullptr;
    }
};

int runOurs(int port, const QString& attachmentPath) {
    QTemporaryDir dataRoot;
    qputenv("VESQUOR_DATA_ROOT", dataRoot.path().toLocal8Bit());
    int argc = 1;
    char name[] = "bench_send_upload";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    benchsupport::startApplicationLogging();
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    auto stack = std::make_shared<StoreStack>();
    StoreStack::setSharedInstance(stack);
    const auto context = stack->managedObjectContext();
    const auto account = TKExchangeAccount::createAccountWithHostname(u"127.0.0.1"_s, u"http"_s, port,
                                                                      u"alice"_s, {}, {}, false, context);
    account->setHostPath(u"/Microsoft-Server-ActiveSync"_s);
    account->setEasVersion(u"14.1"_s);
    account->setPrimarySMTPAddress(u"alice@example.com"_s);
    Folder::createFolderWithDisplayName(u"Outbox"_s, u"outbox-1"_s, u"0"_s, FolderTypeOutbox, u"0"_s,
                                        account);
    // The attachment as compose leaves it: a file in the attachment store and its row.
    const QString relative = u"Attachments/figures.bin"_s;
    const QString stored = QDir(fnd::Paths::documentsDirectory()).filePath(relative);
    if (!QDir().mkpath(QFileInfo(stored).path()) || !QFile::copy(attachmentPath, stored))
        return 2;
    const auto body = BodyItem::createFromHtml(
        u"<div dir=\"auto\">The figures are attached.<br>Regards, Alice</div>"_s, context);
    const auto message = MessageItem::createWithManagedContext(
        context, account, body, u"Quarterly figures"_s,
        {MessageEmailAddress::createWithContext(context, u"bob@example.com"_s, u"Bob"_s)}, {}, {});
    message->addFileAttachmentsObject(FileAttachment::createWithRelativeFilePath(
        relative, u"figures.bin"_s, u"application/octet-stream"_s, kAttachmentBytes, {}, context));
    const auto item =
        OutboxItem::createWithMessageItem(message, 0, QString(), QString(), QString(), QString(), 0, {});
    if (!item || !context->save().ok())
        return 2;
    const QString accountId = account->accountId();
    ServerAccountInfo info(u"127.0.0.1"_s, u"/Microsoft-Server-ActiveSync"_s, u"http"_s,
                           static_cast<quint64>(port), false, u"alice"_s, {}, u"secret"_s);
    auto device =
        std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s, u"en"_s, u"BENCH0002"_s);
    ASController::sharedInstance().createEngineWithAccountId(
        accountId, info, device, u"14.1"_s, u"Sync,FolderSync,SendMail"_s, {}, {}, u"0"_s, false);
    const auto delegate = std::make_shared<ControllerDelegate>();
    const auto operation = SendMailOperation::initWithOutboxItem(
        item, delegate, OperationSubmissionReasonUser, [](const QString& path) {
            return FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(path);
        });

    // What the process holds before the send, for the peak's share of the send itself.
    const long residentBefore = statusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    operation->start();
    while (!operation->isFinished() && secondsSince(start) < 300) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    const double seconds = secondsSince(start);
    if (operation->completionStatus() != SendMailStatusSuccess) {
        std::fprintf(stderr, "the send ended with status %lld\n",
                     static_cast<long long>(operation->completionStatus()));
        return 3;
    }
    std::printf("SECONDS %.6f\nBASE %ld\nPEAK %ld\n", seconds, residentBefore, statusKiB("VmHWM"));
    std::fflush(stdout);
    ASController::sharedInstance().removeAllAccountsForTesting();
    return 0;
}

// ---- The reference: header lines and base64 streamed to a file, the file uploaded by curl ----

int runReference(int port, const QString& attachmentPath) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"message.eml"_s);
    const long residentBefore = statusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    QFile input(attachmentPath);
    QFile output(path);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        return 2;
    const QByteArray boundary = "_bench_boundary_";
    output.write("Date: Mon, 01 Jan 2024 10:00:00 +0000\r\nSubject: Quarterly figures\r\n"
                 "From: Alice <alice@example.com>\r\nTo: Bob <bob@example.com>\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/mixed;boundary=\"" +
                 boundary + "\"\r\n\r\n--" + boundary +
                 "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                 QByteArray("The figures are attached.\nRegards, Alice").toBase64() + "\r\n--" + boundary +
                 "\r\nContent-Type: application/octet-stream;name=\"figures.bin\"\r\n"
                 "Content-Transfer-Encoding: base64\r\nContent-Disposition: "
                 "attachment;filename=\"figures.bin\"\r\n\r\n");
    // 57 bytes per line of 76 characters, 1,024 lines at a time.
    constexpr qint64 kBlock = 57 * 1024;
    QByteArray lines;
    for (;;) {
        const QByteArray block = input.read(kBlock);
        if (block.isEmpty())
            break;
        const QByteArray encoded = block.toBase64();
        lines.clear();
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            lines += encoded.mid(at, 76) + "\r\n";
        if (output.write(lines) != lines.size())
            return 2;
    }
    output.write("--" + boundary + "--\r\n");
    output.close();
    const auto upload = runProgram(
        {"curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-X", "POST", "-H",
         "Content-Type: message/rfc822", "--data-binary", "@" + path.toLocal8Bit(),
         stubUrl(
             port,
             "/Microsoft-Server-ActiveSync?Cmd=SendMail&User=alice&DeviceId=BENCH0003&DeviceType=Linuxbox")});
    if (!upload)
        return 3;
    const double seconds = secondsSince(start);
    std::printf("SECONDS %.6f\nBASE %ld\nPEAK %ld\nLENGTH %lld\n", seconds, residentBefore,
                statusKiB("VmHWM"), static_cast<long long>(QFileInfo(path).size()));
    return 0;
}

// The number after `key` at the start of a line of the output; 0 when there is none.
double outputValue(const QByteArray& output, const QByteArray& key) {
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(QByteArray(key + ' ')))
            return line.mid(key.size() + 1).trimmed().toDouble();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        const int port = QByteArray(argv[3]).toInt();
        const QString file = QString::fromLocal8Bit(argv[4]);
        return QByteArray(argv[2]) == "ours" ? runOurs(port, file) : runReference(port, file);
    }

    QTemporaryDir directory;
    const QString attachmentPath = directory.filePath(u"figures.bin"_s);
    {
        QFile file(attachmentPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray bytes(kAttachmentBytes, Qt::Uninitialized);
        quint32 state = 12345;
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        if (file.write(bytes) != bytes.size())
            return 1;
    }
    // The stand-in keeps large request bodies in files in the folder; it stops when its standard
    // input closes.
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char python[] = "/usr/bin/python3";
    QByteArray script = QByteArrayLiteral(VESQUOR_EAS_STUB_SCRIPT);
    QByteArray bodies = directory.path().toLocal8Bit();
    char* stubArgs[] = {python, script.data(), bodies.data(), nullptr};
    pid_t stub = 0;
    if (posix_spawn(&stub, python, &actions, nullptr, stubArgs, environ) != 0)
        return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    QByteArray banner;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        banner.append(c);
    const int port = banner.startsWith("PORT ") ? banner.mid(5).toInt() : 0;

    struct Side {
        const char* name;
        std::vector<double> seconds, cpu;
        long peakAboveBase = 0; // most of any round
        long base = 0;
    } ours{"ours"}, reference{"reference"};
    QByteArray logging;
    bool ok = port > 0;
    const QByteArray file = attachmentPath.toLocal8Bit();
    for (int round = 0; round < kRounds && ok; ++round) {
        for (Side* side : {&reference, &ours}) {
            ok = control(port, "/__reset", "").has_value() &&
                 control(port, "/__enqueue",
                         "{\"match\":\"SendMail\",\"headers\":{\"Content-Type\":\"application/"
                         "vnd.ms-sync.wbxml\"}}")
                     .has_value();
            const auto child =
                ok ? runProgram({argv[0], "--child", side->name, QByteArray::number(port), file})
                   : std::nullopt;
            ok = child && outputValue(child->output, "SECONDS") > 0;
            const qint64 received = ok ? lastSendMailLength(port) : -1;
            // The reference names the length it uploaded; ours carries at least the attachment's base64.
            ok = ok && (side == &reference ? received == qint64(outputValue(child->output, "LENGTH"))
                                           : received > kAttachmentBytes * 4 / 3);
            if (!ok) {
                std::fprintf(stderr, "the %s side's round failed\n", side->name);
                break;
            }
            side->seconds.push_back(outputValue(child->output, "SECONDS"));
            side->cpu.push_back(child->cpuSeconds);
            const long base = static_cast<long>(outputValue(child->output, "BASE"));
            const long peak = static_cast<long>(outputValue(child->output, "PEAK"));
            if (peak - base > side->peakAboveBase) {
                side->peakAboveBase = peak - base;
                side->base = base;
            }
            for (const QByteArray& line : child->output.split('\n'))
                if (line.startsWith("logging: "))
                    logging = line;
        }
    }
    close(in[1]);
    int status = 0;
    waitpid(stub, &status, 0);
    if (!ok)
        return 1;
    using benchsupport::median;
    std::printf("\nA new message with a %lld MB attachment sent to the stand-in at 14.1, median of %d "
                "interleaved rounds:\n",
                kAttachmentBytes / (1024 * 1024), kRounds);
    const auto line = [](const char* what, const Side& side) {
        std::printf("  %-38s %8.3f s   CPU %6.3f s   peak %6.1f MiB above its base of %6.1f MiB\n", what,
                    median(side.seconds), median(side.cpu), side.peakAboveBase / 1024.0, side.base / 1024.0);
    };
    line("reference: stream to a file, curl it", reference);
    line("send operation: file step and upload", ours);
    std::printf("  time ratio (send / reference) %.2f (aim: at most 1.5)\n",
                median(ours.seconds) / median(reference.seconds));
    std::printf("  send operation's %s\n", logging.isEmpty() ? "logging: unknown" : logging.constData());
    return 0;
}
