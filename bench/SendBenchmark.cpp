// A new message with a 10 MB attachment from Send to the outbox item's RFC 822 file written, beside
// a plain streamed writer of the same message in the same run: the message's headers, its two text
// parts and the attachment's part headers written to a new file through stdio, then the attachment's
// file read in pieces and each piece's base64 (76-character lines) written after them, then the
// closing boundary, and the file made durable (fdatasync) before it is closed: the send makes the
// outbox's file durable before it saves its path (a path saved to a file the disk does not hold yet
// would be a message lost in a crash), so a reference that leaves its file to the page cache does
// less than ours. The same writer without the sync, and the MIME writer alone (the message made
// whole in memory, then written; the reference until the streamed one's), are run and printed beside.
//
// Our side takes the steps the send takes with the store and the files: the hand-off's (the body row
// from the page's HTML, the outgoing message with its recipient, its preview and a copy of the
// attachment row, whose file is copied, saved), the outbox's (its item made for the message and
// saved) and the send operation's file step (the message's MIME text from the stored rows, written
// to the outbox's file, the item's path saved). Not in it: the editor page's answers and the
// dispatch from the screen to the outbox's queue (both independent of the attachment's size).
// Both sides' files are read back after the timed loop and checked: the attachment's bytes decoded
// from each are the attachment's.
//
// Reported, not asserted: the time ratio to the durable streamed writer (aim: at most 1.5) and the peak
// resident memory of each side in a process of its own, above what that process held before the
// first send (aim: ours within 4 MB of its base).
//
//   bench_send                     the comparison
//   bench_send --memory <side>     one side's memory child ("ours", "streamed" or "writer"; internal)
#include "BenchmarkSupport.h"
#include "activesync/services/SendMailOperation.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "mime/Rfc822Message.h"
#include "platform/foundation/ProcessHeap.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/StringMailUtils.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kAttachmentBytes = 10LL * 1024 * 1024;
const QString kSubject = u"Quarterly figures"_s;
const QString kTypedHtml = u"<div dir=\"auto\">The figures are attached.<br>Regards, Alice</div>"_s;
const QString kTypedText = u"The figures are attached.\nRegards, Alice"_s;

// The store, the account and the attachment in the screen's list (a file on the device), made once.
struct Fixture {
    std::shared_ptr<StoreStack> stack;
    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<FileAttachment> attachment;
    QByteArray attachmentDigest;
};

Fixture& fixture() {
    static Fixture made = [] {
        Fixture f;
        f.stack = std::make_shared<StoreStack>();
        StoreStack::setSharedInstance(f.stack);
        f.context = f.stack->managedObjectContext();
        f.account = TKExchangeAccount::createAccountWithHostname(u"mail.example.com"_s, u"https"_s, 443,
                                                                 u"alice"_s, {}, {}, false, f.context);
        f.account->setPrimarySMTPAddress(u"alice@example.com"_s);
        f.account->setEasVersion(u"14.1"_s);
        QByteArray bytes(kAttachmentBytes, Qt::Uninitialized);
        quint32 state = 12345;
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        f.attachmentDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        f.attachment =
            FileAttachment::createWithData(bytes, u"figures.bin"_s, QString(), false,
                                           u"application/octet-stream"_s, f.account, std::nullopt, f.context);
        if (!f.attachment || !f.context->save().ok()) {
            std::fprintf(stderr, "the fixture could not be stored\n");
            std::exit(2);
        }
        return f;
    }();
    return made;
}

// ---- Our side ----

struct Sent {
    std::shared_ptr<MessageItem> message;
    std::shared_ptr<OutboxItem> item;
    QString path;
};

Sent sendThroughTheOutbox() {
    Fixture& f = fixture();
    const auto& context = f.context;
    Sent sent;
    const auto body =
        BodyItem::createFromHtml(u"<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"_s +
                                     kTypedHtml + u"</body></html>"_s,
                                 context);
    sent.message = MessageItem::createWithManagedContext(
        context, f.account, body, kSubject,
        {MessageEmailAddress::createWithContext(context, u"bob@example.com"_s, u"Bob"_s)}, {}, {});
    sent.message->setIsClientOnlyContentValue(true);
    sent.message->setBodyPreview(StringMailUtils::previewTextStringWithMaxLength(kTypedText, 255));
    sent.message->addFileAttachmentsObject(f.attachment->createCopy(context));
    if (!context->save().ok())
        return sent;
    sent.item =
        OutboxItem::createWithMessageItem(sent.message, 0, QString(), QString(), QString(), QString(), 0, {});
    if (!sent.item || !context->save().ok())
        return sent;
    QString relative;
    QString digest;
    qint64 status = 0;
    if (!SendMailOperation::createRfc2822MessageFileForOutboxItem(*sent.item, &sent.path, &relative, &status,
                                                                  &digest))
        return sent;
    sent.item->setRelativeFilePath(relative);
    sent.item->setSha256(digest);
    if (!context->save().ok())
        sent.path.clear();
    return sent;
}

// The sent message's rows and files go (outside the timing). The attachment row removes its copy's
// file on the global queue after the save: that is waited for here, so that the removal does not
// run in the next send's timing.
void discard(const Sent& sent) {
    const auto& context = fixture().context;
    if (!sent.path.isEmpty())
        QFile::remove(sent.path);
    QStringList copies;
    if (sent.message) {
        for (const auto& attachment : sent.message->fileAttachments())
            copies.append(attachment->absoluteFilePath());
    }
    if (sent.item) {
        sent.item->setRelativeFilePath(QString());
        context->deleteObject(sent.item);
    }
    if (sent.message)
        context->deleteObject(sent.message);
    (void)context->save();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::any_of(copies.cbegin(), copies.cend(),
                       [](const QString& path) { return QFile::exists(path); }) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- The writer alone ----

QString writeWithTheWriter(const QString& path) {
    const Fixture& f = fixture();
    Rfc822Message message(fnd::Date::now(), kSubject, Address(u"alice@example.com"_s, u"Alice"_s),
                          {Address(u"bob@example.com"_s, u"Bob"_s)}, {}, {},
                          Rfc822Body(kTypedHtml, kTypedText, QString()));
    message.attachments = {Rfc822Attachment(*f.attachment)};
    fnd::Error error;
    const auto text = message.rfc822MessageAsStringWithImageQuality(1, false, 0, &error);
    if (!text)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray bytes = text->toUtf8();
    return file.write(bytes) == bytes.size() && file.flush() ? path : QString();
}

// ---- The plain streamed writer ----

// Base64 of `size` bytes (a multiple of 57 but for the last piece) in lines of 76 characters, each
// ended by CRLF; returns the characters written.
size_t base64Lines(const unsigned char* in, size_t size, char* out) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char* const start = out;
    for (size_t line = 0; line < size; line += 57) {
        const size_t end = std::min(size, line + 57);
        size_t i = line;
        for (; i + 3 <= end; i += 3) {
            const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
            *out++ = kAlphabet[v >> 18];
            *out++ = kAlphabet[(v >> 12) & 63];
            *out++ = kAlphabet[(v >> 6) & 63];
            *out++ = kAlphabet[v & 63];
        }
        if (i < end) {
            const unsigned v = (in[i] << 16) | (i + 1 < end ? in[i + 1] << 8 : 0);
            *out++ = kAlphabet[v >> 18];
            *out++ = kAlphabet[(v >> 12) & 63];
            *out++ = i + 1 < end ? kAlphabet[(v >> 6) & 63] : '=';
            *out++ = '=';
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    return static_cast<size_t>(out - start);
}

// The same message as the outbox's file holds: its headers and text parts, then the attachment's
// file streamed through base64 in pieces of 57 KiB, to a new file through stdio; made durable
// (flushed, then fdatasync) before it is closed when `durable`, as the outbox's file is before its
// path is saved.
QString writeStreamedFile(const QString& path, bool durable) {
    const Fixture& f = fixture();
    std::FILE* in = std::fopen(QFile::encodeName(f.attachment->absoluteFilePath()).constData(), "rb");
    if (!in)
        return {};
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        std::fclose(in);
        return {};
    }
    const QByteArray date = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8();
    std::fprintf(out,
                 "From: Alice <alice@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: %s\r\nDate: %s\r\n"
                 "Message-ID: <%lld.bench@example.com>\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/mixed;boundary=\"mixed-boundary\"\r\n\r\n"
                 "--mixed-boundary\r\nContent-Type: multipart/alternative;boundary=\"alt-boundary\"\r\n\r\n"
                 "--alt-boundary\r\nContent-Type: text/plain; charset=utf-8\r\n"
                 "Content-Transfer-Encoding: quoted-printable\r\n\r\n%s\r\n"
                 "--alt-boundary\r\nContent-Type: text/html; charset=utf-8\r\n"
                 "Content-Transfer-Encoding: quoted-printable\r\n\r\n%s\r\n--alt-boundary--\r\n\r\n"
                 "--mixed-boundary\r\nContent-Type: application/octet-stream; name=\"figures.bin\"\r\n"
                 "Content-Disposition: attachment; filename=\"figures.bin\"; size=%lld\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\n",
                 kSubject.toUtf8().constData(), date.constData(),
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), kTypedText.toUtf8().constData(),
                 kTypedHtml.toUtf8().constData(), static_cast<long long>(kAttachmentBytes));
    constexpr size_t kPiece = 57 * 1024;
    static std::array<unsigned char, kPiece> piece;
    static std::array<char, kPiece / 57 * 78> encoded;
    bool ok = true;
    for (;;) {
        const size_t read = std::fread(piece.data(), 1, piece.size(), in);
        if (read > 0) {
            const size_t size = base64Lines(piece.data(), read, encoded.data());
            ok = ok && std::fwrite(encoded.data(), 1, size, out) == size;
        }
        if (read < piece.size())
            break;
    }
    ok = ok && !std::ferror(in);
    std::fputs("--mixed-boundary--\r\n", out);
    std::fclose(in);
    if (durable)
        ok = ok && std::fflush(out) == 0 && ::fdatasync(::fileno(out)) == 0;
    ok = std::fclose(out) == 0 && ok;
    return ok ? path : QString();
}

QString writeStreamed(const QString& path) {
    return writeStreamedFile(path, false);
}

QString writeStreamedDurable(const QString& path) {
    return writeStreamedFile(path, true);
}

// A new file for every message, as the outbox writes one (a file truncated and written again makes
// the file system write the old one out first).
QString writerPath() {
    static int count = 0;
    return QDir(QDir::tempPath())
        .filePath(u"bench_send_writer_%1_%2.eml"_s.arg(QCoreApplication::applicationPid()).arg(++count));
}

// The attachment's bytes in a written message (its base64 part decoded) match the fixture's.
bool holdsTheAttachment(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const qsizetype name = text.indexOf("figures.bin");
    const qsizetype start = name < 0 ? -1 : text.indexOf("\r\n\r\n", name);
    const qsizetype end = start < 0 ? -1 : text.indexOf("\r\n--", start + 4);
    if (end < 0)
        return false;
    QByteArray encoded = text.mid(start + 4, end - start - 4);
    encoded.replace("\r\n", "");
    return QCryptographicHash::hash(QByteArray::fromBase64(encoded), QCryptographicHash::Sha256) ==
           fixture().attachmentDigest;
}

void BM_SendToTheOutboxFile(benchmark::State& state) {
    discard(sendThroughTheOutbox()); // warm
    Sent last;
    for (auto _ : state) {
        state.PauseTiming();
        discard(last);
        state.ResumeTiming();
        last = sendThroughTheOutbox();
        if (last.path.isEmpty()) {
            state.SkipWithError("the outbox file was not written");
            return;
        }
    }
    const bool checked = holdsTheAttachment(last.path);
    discard(last);
    if (!checked)
        state.SkipWithError("the outbox file does not hold the attachment's bytes");
}

// Times `write` making a file at a new path each round (the last one's removed untimed), then
// checks the last file holds the attachment's bytes; the two texts are the errors when it did not.
void timeFileWriter(benchmark::State& state, QString (*write)(const QString& path), const char* notWritten,
                    const char* wrongBytes) {
    QFile::remove(write(writerPath())); // warm
    QString last;
    for (auto _ : state) {
        state.PauseTiming();
        if (!last.isEmpty())
            QFile::remove(last);
        const QString path = writerPath();
        state.ResumeTiming();
        last = write(path);
        if (last.isEmpty()) {
            state.SkipWithError(notWritten);
            return;
        }
    }
    const bool checked = holdsTheAttachment(last);
    QFile::remove(last);
    if (!checked)
        state.SkipWithError(wrongBytes);
}

void BM_MimeWriterAlone(benchmark::State& state) {
    timeFileWriter(state, &writeWithTheWriter, "the writer's file was not written",
                   "the writer's file does not hold the attachment's bytes");
}

void BM_StreamedWriter(benchmark::State& state) {
    timeFileWriter(state, &writeStreamed, "the streamed writer's file was not written",
                   "the streamed writer's file does not hold the attachment's bytes");
}

void BM_StreamedWriterDurable(benchmark::State& state) {
    timeFileWriter(state, &writeStreamedDurable, "the durable streamed writer's file was not written",
                   "the durable streamed writer's file does not hold the attachment's bytes");
}

BENCHMARK(BM_SendToTheOutboxFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(10);
BENCHMARK(BM_StreamedWriter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(10);
BENCHMARK(BM_StreamedWriterDurable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(10);
BENCHMARK(BM_MimeWriterAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(10);

// ---- Memory: each side in a process of its own ----

int runMemoryChild(const QByteArray& side) {
    fixture();
    // The free heap the fixture's 10 MB left (the process keeps free heap for its next burst) goes
    // back first, and the peak is counted from here: a side reading the whole file would otherwise
    // reuse that heap unseen, under a peak the fixture set.
    ::malloc_trim(0);
    benchsupport::resetPeakResident();
    const long base = benchsupport::statusKiB("VmRSS");
    bool written = false;
    if (side == "ours") {
        const Sent sent = sendThroughTheOutbox();
        written = !sent.path.isEmpty();
        QFile::remove(sent.path);
    } else if (side == "streamed") {
        const QString path = writeStreamed(writerPath());
        written = !path.isEmpty();
        QFile::remove(path);
    } else if (side == "writer") {
        const QString path = writeWithTheWriter(writerPath());
        written = !path.isEmpty();
        QFile::remove(path);
    }
    if (!written)
        return 2;
    std::printf("BASE %ld PEAK %ld\n", base, benchsupport::statusKiB("VmHWM"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    fnd::ProcessHeap::configureForApplication();
    benchsupport::ApplicationEnvironment environment(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--memory")
        return runMemoryChild(argv[2]);
    fixture();
    auto times = benchsupport::runBenchmarks(argc, argv);
    const auto figure = [](std::map<std::string, double>& from, const char* name) {
        return from[std::string(name) + "/iterations:10/process_time/real_time"];
    };
    const double ours = figure(times, "BM_SendToTheOutboxFile");
    const double streamed = figure(times, "BM_StreamedWriter");
    const double writer = figure(times, "BM_MimeWriterAlone");
    const double durable = figure(times, "BM_StreamedWriterDurable");
    const double oursCpu = figure(benchsupport::cpuPerIteration(), "BM_SendToTheOutboxFile");
    const double streamedCpu = figure(benchsupport::cpuPerIteration(), "BM_StreamedWriter");
    const double writerCpu = figure(benchsupport::cpuPerIteration(), "BM_MimeWriterAlone");
    const double durableCpu = figure(benchsupport::cpuPerIteration(), "BM_StreamedWriterDurable");
    std::printf(
        "\nA new message with a %lld MB attachment (same run). Ours: Send's rows saved, the attachment's "
        "file copied, the outbox item saved, its MIME file written from the rows. The reference: the "
        "same message's headers and text parts, then the attachment's file read in 57 KiB pieces and "
        "each piece's base64 written, streamed to a new file through stdio and made durable (fdatasync) "
        "before it is closed, as ours is before its path is saved (the same without the sync, and the "
        "MIME writer making the message whole in memory, beside):\n",
        kAttachmentBytes / (1024 * 1024));
    if (ours > 0 && durable > 0 && streamed > 0 && writer > 0)
        std::printf(
            "  elapsed:        Send to the outbox file %7.1f ms, streamed writer, durable %7.1f ms, ratio "
            "%.2f (aim: at most 1.5); without the sync %7.1f ms, ratio %.2f; the MIME writer alone "
            "%7.1f ms, ratio %.2f\n",
            ours, durable, ours / durable, streamed, ours / streamed, writer, ours / writer);
    if (oursCpu > 0 && durableCpu > 0 && streamedCpu > 0 && writerCpu > 0)
        std::printf(
            "  processor time: Send to the outbox file %7.1f ms, streamed writer, durable %7.1f ms, ratio "
            "%.2f; without the sync %7.1f ms, ratio %.2f; the MIME writer alone %7.1f ms, ratio %.2f\n",
            oursCpu, durableCpu, oursCpu / durableCpu, streamedCpu, oursCpu / streamedCpu, writerCpu,
            oursCpu / writerCpu);
    const auto oursMemory = benchsupport::memoryOfChild(argv[0], "ours");
    const auto streamedMemory = benchsupport::memoryOfChild(argv[0], "streamed");
    const auto writerMemory = benchsupport::memoryOfChild(argv[0], "writer");
    if (oursMemory && streamedMemory && writerMemory) {
        const auto line = [](const char* what, const benchsupport::MemoryFigures& m) {
            std::printf("  %-24s peak RSS %6.1f MiB, %6.1f MiB above the %5.1f MiB held before the send\n",
                        what, m.peakKiB / 1024.0, (m.peakKiB - m.baseKiB) / 1024.0, m.baseKiB / 1024.0);
        };
        line("Send to the outbox file", *oursMemory);
        line("the streamed writer", *streamedMemory);
        line("the MIME writer alone", *writerMemory);
        std::printf("  ours above its base %.1f MiB (aim: within 4 MiB), the streamed writer's %.1f MiB\n",
                    (oursMemory->peakKiB - oursMemory->baseKiB) / 1024.0,
                    (streamedMemory->peakKiB - streamedMemory->baseKiB) / 1024.0);
    } else {
        std::printf("  (the memory children failed)\n");
    }
    return 0;
}
