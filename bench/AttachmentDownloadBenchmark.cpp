// A 200 MB attachment from the scripted ActiveSync stand-in (a multipart ItemOperations reply
// streamed from a file): through the attachment download operation (request through the account
// controller and engine, body written to the attachment store chunk by chunk, row filled and saved)
// and through libcurl fetching the same reply into a file in the operation's write size, in the same
// run. The operation writes the body in pieces of 256 KiB (after a first few of 16 to 128 KiB); the
// curl program writes 4 KiB and 12 KiB pieces (strace -e write of both), so the reference is libcurl
// with a receive buffer of 256 KiB whose pieces are gathered and written 256 KiB at a time (the curl
// program, the reference until then, is still run and printed beside). Each side runs in a process
// of its own, so that the peak resident memory of each is its own; the rounds are
// interleaved and the medians reported as a time ratio, with what the download adds to the
// operation's memory above what its process held before it (its base: Qt, the store, the engine).
// The operation's process logs as the application does. Reported, never asserted.
//
//   bench_attachment_download            the comparison
//   bench_attachment_download --child N  one download from the stand-in on port N (internal)
//   bench_attachment_download --libcurl N FILE  libcurl's download from port N into FILE (internal)
#include "BenchmarkSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/DeviceProperties.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "ews_activesync_shared/ServerAccountInfo.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Reachability.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Counts 209,715,200 bytes. It has to stay a whole number of MiB, because writeReply() appends
// pieces of 1 MiB until this size is reached; with a remainder the body would be longer than the
// length its part table announces. It also has to fit a qint32, the type of the row's estimated
// size, and the 32-bit length in the part table.
constexpr qint64 kAttachmentBytes = 200LL * 1024 * 1024;
// An odd number lets median() pick a true middle value: with three rounds one slow outlier cannot
// reach the reported times.
constexpr int kRounds = 3;

using benchsupport::Run;
using benchsupport::runProgram;
using benchsupport::secondsSince;
using benchsupport::statusKiB;

// ---- The child: one download through the operation ----

int runChild(int port) {
    // Declared before the application and the store so that it is destroyed after them, and put
    // into the environment before the logger starts, which takes its place for files from it.
    QTemporaryDir dataRoot;
    qputenv("VESQUOR_DATA_ROOT", dataRoot.path().toLocal8Bit());
    // QCoreApplication keeps references to argc and argv, so both are locals that outlive `app`,
    // not temporaries.
    int argc = 1;
    char name[] = "bench_attachment_download";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    benchsupport::startApplicationLogging();
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    QTemporaryDir documents;
    auto stack = std::make_shared<StoreStack>(documents.path());
    StoreStack::setSharedInstance(stack);

    const auto context = stack->managedObjectContext();
    const auto account = TKExchangeAccount::createAccountWithHostname(u"127.0.0.1"_s, u"http"_s, port,
                                                                      u"alice"_s, {}, {}, false, context);
    account->setHostPath(u"/Microsoft-Server-ActiveSync"_s);
    account->setEasVersion(u"14.1"_s);
    const auto inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox-1"_s, u"0"_s, FolderTypeInbox,
                                                           u"1"_s, account);
    const auto message =
        std::dynamic_pointer_cast<MessageItem>(context->insertNewObject(MessageItem::entityName()));
    message->setItemId(u"inbox-1:1"_s);
    message->setExchangeAccount(account);
    message->setParentFolder(inbox);
    const auto attachment =
        std::dynamic_pointer_cast<FileAttachment>(context->insertNewObject(FileAttachment::entityName()));
    // Matches the reference in the reply's XML, where the slash is percent-encoded: "att/1" here,
    // "att%2F1" there.
    attachment->setFileReference(u"att/1"_s);
    attachment->setDisplayName(u"large.bin"_s);
    attachment->setMimeType(u"application/octet-stream"_s);
    attachment->setEstimatedDataSizeValue(static_cast<qint32>(kAttachmentBytes));
    attachment->setExchangeAccount(account);
    message->addFileAttachmentsObject(attachment);
    // The rows must be in the store before the download starts: the result is read back at the end
    // through another context, by object ID, which finds only what was saved.
    if (!context->save().ok())
        return 2;
    const QString accountId = account->accountId();
    ServerAccountInfo info(u"127.0.0.1"_s, u"/Microsoft-Server-ActiveSync"_s, u"http"_s,
                           static_cast<quint64>(port), false, u"alice"_s, {}, u"secret"_s);
    auto device =
        std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s, u"en"_s, u"BENCH0001"_s);
    ASController::sharedInstance().createEngineWithAccountId(
        accountId, info, device, u"14.1"_s, u"Sync,FolderSync,ItemOperations,GetAttachment"_s, {}, {}, u"0"_s,
        false);

    const auto delegate = std::make_shared<ControllerAttachmentDelegate>();
    const auto service = AttachmentDownloadService::create(delegate, delegate);
    service->setProtectedDataAvailable(true);
    // 0 while nothing has been reported, 1 after success, 2 after failure. These values are atomic
    // so that the callbacks can set them from whichever thread calls them while this one polls.
    std::atomic<int> outcome{0};
    std::atomic<qint64> chunks{0};
    AttachmentDownloadCallbacks callbacks;
    std::atomic<double> firstData{0};
    std::atomic<double> lastData{0};
    // The zero for the first and last data times. It lies slightly before `start`, from which the
    // whole download is timed, because the callbacks are built first and the resident memory is
    // read in between.
    const auto begin = std::chrono::steady_clock::now();
    callbacks.data = [&](const auto&, const QByteArray&) {
        // The pre-increment makes exactly one call see 1, so the first data time is set once,
        // while the last data time is overwritten by each chunk.
        if (++chunks == 1)
            firstData = secondsSince(begin);
        lastData = secondsSince(begin);
    };
    callbacks.success = [&](const auto&) { outcome = 1; };
    callbacks.failure = [&](const auto&, const fnd::Error& error) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(error.description()));
        outcome = 2;
    };
    // What the process holds before the download, for the peak's share of the download itself.
    const long residentBefore = statusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const auto operation = service->queueUserRequestForFileAttachment(attachment, callbacks, accountId);
    // Events are processed here because no event loop runs in this child, and work queued for the
    // main thread would otherwise wait. The 2 ms sleep keeps the polling from using up a
    // processor; it can lengthen the measured time by about that much, under 1 % of a download of
    // 0.3 s. After 600 s the wait ends and the checks below decide.
    while (!operation->isFinished() && secondsSince(start) < 600) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    const double seconds = secondsSince(start);
    // A new context is used so that the file is looked up through the saved row, not through the
    // object this function still holds in memory. A row that is not found gives -1, which can
    // never equal the expected size.
    const auto stored = std::dynamic_pointer_cast<FileAttachment>(
        ManagedObjectContextUtils::createContext()->existingObjectWithID(attachment->objectID()));
    const qint64 size = stored ? QFileInfo(stored->absoluteFilePath()).size() : -1;
    // Both conditions are needed: the callback tells that the operation regards itself as done,
    // the file's size that the whole body reached the attachment store.
    if (outcome != 1 || size != kAttachmentBytes) {
        std::fprintf(stderr, "download incomplete: outcome %d, %lld bytes\n", outcome.load(),
                     static_cast<long long>(size));
        return 3;
    }
    // The parent reads these lines with outputValue(), so each must be a key, one space and a
    // number. BASE and PEAK are in KiB. VmHWM is the highest resident size since the process
    // started, so it includes the base, and the parent subtracts it.
    std::printf("SECONDS %.6f\nBASE %ld\nPEAK %ld\n", seconds, residentBefore, statusKiB("VmHWM"));
    // The readable details go to standard error, which runProgram() does not capture: they appear
    // on the terminal and stay out of the output that is parsed.
    std::fprintf(stderr, "resident %.1f MiB before the download, peak %.1f MiB; ", residentBefore / 1024.0,
                 statusKiB("VmHWM") / 1024.0);
    std::fprintf(stderr, "first data %.3f s, last data %.3f s, finished %.3f s; ", firstData.load(),
                 lastData.load(), seconds);
    // The average is the attachment's size over the number of data callbacks: 204,800 KiB in 800
    // chunks gives 256.0 KiB. The lower bound of 1 keeps the division defined when no chunk was
    // counted.
    std::fprintf(stderr, "chunks %lld (%.1f KiB each)\n", static_cast<long long>(chunks.load()),
                 static_cast<double>(kAttachmentBytes) / 1024.0 /
                     static_cast<double>(qMax<qint64>(1, chunks.load())));
    // Standard output is a pipe under the parent and therefore fully buffered; the figures are
    // handed over before the engine is torn down.
    std::fflush(stdout);
    ASController::sharedInstance().removeAllAccountsForTesting();
    return 0;
}

// ---- The reference child: libcurl into a file, written in the operation's piece size ----

constexpr size_t kWritePiece = 256 * 1024;

// Collects the body into pieces of kWritePiece bytes for one file. The descriptor is only
// borrowed: runLibcurlChild() opens and closes it. `piece` never holds more than kWritePiece
// bytes, and `failed` stays set once a write has failed.
struct GatheredFile {
    int fd = -1;
    std::vector<char> piece;
    bool failed = false;
    void writePiece() {
        // write() may take less than it was offered, so the loop goes on from where it stopped: if
        // 100,000 of 262,144 bytes were taken, the next call offers the remaining 162,144.
        for (size_t done = 0; done < piece.size();) {
            const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
            if (n <= 0) {
                failed = true;
                return;
            }
            done += static_cast<size_t>(n);
        }
        // Empties the piece but keeps its memory, so the space reserved once serves the whole
        // download.
        piece.clear();
    }
};

// libcurl's write callback; `user` is the GatheredFile set with CURLOPT_WRITEDATA. Incoming data
// is cut at piece boundaries, whatever sizes libcurl delivers. With 200,000 bytes already held and
// 100,000 arriving, 62,144 complete the piece, which is written, and the other 37,856 begin the
// next one.
size_t gatherIntoFile(char* data, size_t size, size_t count, void* user) {
    auto* file = static_cast<GatheredFile*>(user);
    const size_t bytes = size * count;
    for (size_t done = 0; done < bytes;) {
        const size_t take = std::min(bytes - done, kWritePiece - file->piece.size());
        file->piece.insert(file->piece.end(), data + done, data + done + take);
        done += take;
        if (file->piece.size() == kWritePiece)
            file->writePiece();
    }
    return file->failed ? 0 : bytes;
}

// The same request as the curl program's; prints "SECONDS <s>" (from the request to the file closed).
int runLibcurlChild(int port, const char* path) {
    GatheredFile file;
    // Reserved before the clock starts, so growing the vector does not count as part of the
    // download.
    file.piece.reserve(kWritePiece);
    file.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file.fd < 0)
        return 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    const QByteArray url =
        "http://127.0.0.1:" + QByteArray::number(port) +
        "/Microsoft-Server-ActiveSync?Cmd=ItemOperations&User=alice&DeviceId=BENCH0001&DeviceType=Linuxbox";
    // libcurl does not copy this list, so it is freed only after the transfer has been performed.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/vnd.ms-sync.wbxml");
    headers = curl_slist_append(headers, "MS-ASAcceptMultiPart: T");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Keeps a proxy named in the environment from being used for the loopback address; the curl
    // commands pass --noproxy for the same reason.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "x");
    // This is a request to libcurl, not a promise: the callback may still receive smaller amounts,
    // which is why they are gathered.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kWritePiece));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, gatherIntoFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
    const auto start = std::chrono::steady_clock::now();
    const CURLcode result = curl_easy_perform(curl);
    // The last piece is rarely full, so the callback leaves it behind. The attachment alone makes
    // exactly 800 pieces; what remains is as long as the 20-byte part table and the WBXML
    // together, and without this write the file would be too short for the parent's size check.
    if (!file.piece.empty())
        file.writePiece();
    // Writing the rest and closing both fall inside the measured time, and an error that only
    // close() reports still fails the run.
    const bool closed = ::close(file.fd) == 0;
    const double seconds = secondsSince(start);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    // The status is checked separately because libcurl returns CURLE_OK for an HTTP error reply
    // unless told otherwise.
    if (result != CURLE_OK || status != 200 || file.failed || !closed) {
        std::fprintf(stderr, "libcurl's download failed: %s, status %ld\n", curl_easy_strerror(result),
                     status);
        return 3;
    }
    std::printf("SECONDS %.6f\n", seconds);
    return 0;
}

// ---- The parent ----

QByteArray le32(quint32 value) {
    // Four bytes, least significant first, on any host: 20 becomes 14 00 00 00 in hexadecimal. The
    // multipart table is made of such numbers.
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The multipart reply: part 0 the WBXML reply (made by libwbxml2's xml2wbxml), part 1 the attachment.
bool writeReply(const QString& path, const QTemporaryDir& dir) {
    const QString xmlPath = dir.filePath(u"part0.xml"_s);
    const QString wbxmlPath = dir.filePath(u"part0.wbxml"_s);
    QFile xml(xmlPath);
    if (!xml.open(QIODevice::WriteOnly))
        return false;
    xml.write("<?xml version=\"1.0\"?>\n<!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
              "\"http://www.microsoft.com/\">\n<ItemOperations xmlns=\"ItemOperations:\" "
              "xmlns:airsyncbase=\"AirSyncBase:\"><Status>1</Status><Response><Fetch><Status>1</Status>"
              "<airsyncbase:FileReference>att%2F1</airsyncbase:FileReference><Properties>"
              "<airsyncbase:ContentType>application/octet-stream</airsyncbase:ContentType><Part>1</Part>"
              "</Properties></Fetch></Response></ItemOperations>\n");
    // Closing flushes the text to disk, which must happen before the converter opens the file by
    // its name.
    xml.close();
    if (!runProgram(
            {"xml2wbxml", "-v", "1.3", "-n", "-a", "-o", wbxmlPath.toLocal8Bit(), xmlPath.toLocal8Bit()}))
        return false;
    QFile wbxmlFile(wbxmlPath);
    if (!wbxmlFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wbxml = wbxmlFile.readAll();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The size of the table in front of the parts: 4 bytes for the number of parts, then 8 for
    // each of the two parts (offset and length), 20 in all. Offsets count from the start of the
    // body, so with 100 bytes of WBXML part 0 is at 20 with length 100, and part 1 at 120 with
    // length 209,715,200.
    const quint32 head = 4 + 2 * 8;
    file.write(le32(2) + le32(head) + le32(static_cast<quint32>(wbxml.size())) +
               le32(head + static_cast<quint32>(wbxml.size())) +
               le32(static_cast<quint32>(kAttachmentBytes)) + wbxml);
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    // Fills the piece with a pattern whose step shifts every 253 bytes, so it does not simply
    // repeat every 256: index 1 gives 31, index 253 gives 7,844 % 256 = 164. The largest product,
    // about 32.5 million, fits an int.
    for (int i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>((i * 31 + i / 253) % 256);
    // Writes the same 1 MiB piece 200 times, so the attachment is never held in memory as a whole.
    for (qint64 written = 0; written < kAttachmentBytes; written += piece.size())
        if (file.write(piece) != piece.size())
            return false;
    return true;
}

// Queues the reply file for the next request that matches ItemOperations. main() calls it before
// each download, as each one uses up a reply. The result tells only that curl exited with 0;
// whether the right body was served is judged by the sizes checked afterwards.
bool enqueue(int port, const QString& replyPath) {
    const QByteArray json = QStringLiteral("{\"match\":\"ItemOperations\",\"headers\":{\"Content-Type\":"
                                           "\"application/vnd.ms-sync.multipart\"},\"body_file\":\"%1\"}")
                                .arg(replyPath)
                                .toUtf8();
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + "/__enqueue";
    return runProgram(
               {"curl", "-s", "-o", "/dev/null", "--noproxy", "*", "-X", "POST", "--data-binary", json, url})
        .has_value();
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
    // The program starts itself again for the measured sides, and these two forms select the
    // child. Any other command line runs the comparison.
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return runChild(QByteArray(argv[2]).toInt());
    if (argc == 4 && QByteArray(argv[1]) == "--libcurl")
        return runLibcurlChild(QByteArray(argv[2]).toInt(), argv[3]);

    QTemporaryDir directory;
    const QString replyPath = directory.filePath(u"reply.bin"_s);
    if (!writeReply(replyPath, directory)) {
        std::fprintf(stderr, "could not write the reply (is xml2wbxml installed?)\n");
        return 1;
    }
    // The stand-in: stops when its standard input closes.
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
    char* stubArgs[] = {python, script.data(), nullptr};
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

    std::vector<double> curlSeconds, operationSeconds, curlCpu, operationCpu, libcurlSeconds, libcurlCpu;
    long curlPeak = 0, operationPeak = 0, operationBase = 0, downloadAdds = 0, libcurlPeak = 0;
    QByteArray logging;
    const QByteArray url =
        "http://127.0.0.1:" + QByteArray::number(port) +
        "/Microsoft-Server-ActiveSync?Cmd=ItemOperations&User=alice&DeviceId=BENCH0001&DeviceType=Linuxbox";
    const QByteArray curlOut = directory.filePath(u"curl.out"_s).toLocal8Bit();
    bool ok = port > 0;
    for (int round = 0; round < kRounds && ok; ++round) {
        ok = enqueue(port, replyPath);
        const auto curl =
            ok ? runProgram({"curl", "-s", "--noproxy", "*", "-o", curlOut, "-w", "%{time_total}", "-X",
                             "POST", "-H", "Content-Type: application/vnd.ms-sync.wbxml", "-H",
                             "MS-ASAcceptMultiPart: T", "--data-binary", "x", url})
               : std::nullopt;
        // The reference sides store the whole multipart body, so they are compared with the reply
        // file; the operation's child compares its stored file with the attachment's size alone.
        ok = curl && QFileInfo(QString::fromLocal8Bit(curlOut)).size() == QFileInfo(replyPath).size();
        if (!ok)
            break;
        // The body goes to a file and -w prints only the total time, so curl's entire standard
        // output is one number.
        curlSeconds.push_back(curl->output.toDouble());
        curlPeak = std::max(curlPeak, curl->peakKiB);
        curlCpu.push_back(curl->cpuSeconds);
        ok = enqueue(port, replyPath);
        // Writes to the same path as the curl program, truncating it first; the size check
        // therefore sees this side's own download.
        const auto gathered =
            ok ? runProgram({argv[0], "--libcurl", QByteArray::number(port), curlOut}) : std::nullopt;
        ok = gathered && outputValue(gathered->output, "SECONDS") > 0 &&
             QFileInfo(QString::fromLocal8Bit(curlOut)).size() == QFileInfo(replyPath).size();
        if (!ok)
            break;
        libcurlSeconds.push_back(outputValue(gathered->output, "SECONDS"));
        libcurlPeak = std::max(libcurlPeak, gathered->peakKiB);
        libcurlCpu.push_back(gathered->cpuSeconds);
        ok = enqueue(port, replyPath);
        const auto child = ok ? runProgram({argv[0], "--child", QByteArray::number(port)}) : std::nullopt;
        ok = child && outputValue(child->output, "SECONDS") > 0;
        if (!ok)
            break;
        operationSeconds.push_back(outputValue(child->output, "SECONDS"));
        const long base = static_cast<long>(outputValue(child->output, "BASE"));
        const long peak = static_cast<long>(outputValue(child->output, "PEAK"));
        // The base is kept from the round with the largest growth, so that the two printed figures
        // belong together. With 60,000 to 75,000 KiB in one round and 58,000 to 74,500 in another,
        // the report shows 16,500 above 58,000.
        if (peak - base > downloadAdds) {
            downloadAdds = peak - base;
            operationBase = base;
        }
        for (const QByteArray& line : child->output.split('\n'))
            if (line.startsWith("logging: "))
                logging = line;
        // Taken from the kernel's accounting of the finished process, as for the other two sides,
        // so the three peaks compare alike; the child's own PEAK serves only for the growth above
        // its base.
        operationPeak = std::max(operationPeak, child->peakKiB);
        operationCpu.push_back(child->cpuSeconds);
    }
    close(in[1]);
    int status = 0;
    waitpid(stub, &status, 0);
    if (!ok) {
        std::fprintf(stderr, "a round failed\n");
        return 1;
    }
    using benchsupport::median;
    // Each side's median is taken by itself, so the printed ratio is one of medians, not a median
    // of the rounds' ratios: 0.33 s against 0.30 s prints 1.10, whichever rounds they came from.
    const double curlMedian = median(curlSeconds);
    const double operationMedian = median(operationSeconds);
    const double libcurlMedian = median(libcurlSeconds);
    std::printf("\n200 MB attachment from the stand-in, median of %d interleaved rounds. The reference is "
                "libcurl with a 256 KiB receive buffer writing the body to a file in pieces of 256 KiB, as "
                "the operation writes it (the curl program, writing 4 and 12 KiB pieces, beside):\n",
                kRounds);
    // Processor time of the whole process (start-up included): steadier than the time on a busy
    // machine, where each side waits for a processor now and then.
    std::printf("  libcurl, 256 KiB writes       %8.3f s   peak RSS %7.1f MiB   CPU %6.3f s\n", libcurlMedian,
                libcurlPeak / 1024.0, median(libcurlCpu));
    std::printf("  curl program into a file      %8.3f s   peak RSS %7.1f MiB   CPU %6.3f s\n", curlMedian,
                curlPeak / 1024.0, median(curlCpu));
    std::printf("  download operation            %8.3f s   peak RSS %7.1f MiB   CPU %6.3f s\n",
                operationMedian, operationPeak / 1024.0, median(operationCpu));
    std::printf(
        "  time ratio (operation / libcurl, 256 KiB writes) %.2f (aim: at most 1.1); operation / curl "
        "program %.2f\n",
        operationMedian / libcurlMedian, operationMedian / curlMedian);
    std::printf("  the download adds %.1f MiB to the operation's process above its base of %.1f MiB (most of "
                "any round)\n",
                downloadAdds / 1024.0, operationBase / 1024.0);
    std::printf("  operation's %s\n", logging.isEmpty() ? "logging: unknown" : logging.constData());
    return 0;
}
