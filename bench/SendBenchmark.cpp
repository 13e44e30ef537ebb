// A new message with a 10 MB attachment from Send to the outbox item's RFC 822 file written, beside
// the MIME writer alone writing the same message (the same addresses, subject, body and attachment
// file) into a file, in the same run.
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
// Reported, not asserted: the time ratio (aim: at most 1.5) and the peak resident memory of each
// side in a process of its own, above what that process held before the first send (aim: at most
// 1.5 times the writer's).
//
//   bench_send                     the comparison
//   bench_send --memory <side>     one side's memory child ("ours" or "writer"; internal)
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
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <optional>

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

// The sent message's rows and files go (outside the timing).
void discard(const Sent& sent) {
    const auto& context = fixture().context;
    if (!sent.path.isEmpty())
        QFile::remove(sent.path);
    if (sent.item) {
        sent.item->setRelativeFilePath(QString());
        context->deleteObject(sent.item);
    }
    if (sent.message)
        context->deleteObject(sent.message);
    (void)context->save();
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

void BM_MimeWriterAlone(benchmark::State& state) {
    QFile::remove(writeWithTheWriter(writerPath())); // warm
    QString last;
    for (auto _ : state) {
        state.PauseTiming();
        if (!last.isEmpty())
            QFile::remove(last);
        const QString path = writerPath();
        state.ResumeTiming();
        last = writeWithTheWriter(path);
        if (last.isEmpty()) {
            state.SkipWithError("the writer's file was not written");
            return;
        }
    }
    const bool checked = holdsTheAttachment(last);
    QFile::remove(last);
    if (!checked)
        state.SkipWithError("the writer's file does not hold the attachment's bytes");
}

BENCHMARK(BM_SendToTheOutboxFile)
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
    const long base = benchsupport::statusKiB("VmRSS");
    bool written = false;
    if (side == "ours") {
        const Sent sent = sendThroughTheOutbox();
        written = !sent.path.isEmpty();
        QFile::remove(sent.path);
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
    const double ours = times["BM_SendToTheOutboxFile/iterations:10/process_time/real_time"];
    const double writer = times["BM_MimeWriterAlone/iterations:10/process_time/real_time"];
    std::printf("\nA new message with a %lld MB attachment (same run):\n", kAttachmentBytes / (1024 * 1024));
    const double oursCpu =
        benchsupport::cpuPerIteration()["BM_SendToTheOutboxFile/iterations:10/process_time/real_time"];
    const double writerCpu =
        benchsupport::cpuPerIteration()["BM_MimeWriterAlone/iterations:10/process_time/real_time"];
    if (ours > 0 && writer > 0)
        std::printf(
            "  elapsed:        Send to the outbox file %7.1f ms, the MIME writer alone %7.1f ms, ratio "
            "%.2f (aim: at most 1.5)\n",
            ours, writer, ours / writer);
    if (oursCpu > 0 && writerCpu > 0)
        std::printf(
            "  processor time: Send to the outbox file %7.1f ms, the MIME writer alone %7.1f ms, ratio "
            "%.2f\n",
            oursCpu, writerCpu, oursCpu / writerCpu);
    const auto oursMemory = benchsupport::memoryOfChild(argv[0], "ours");
    const auto writerMemory = benchsupport::memoryOfChild(argv[0], "writer");
    if (oursMemory && writerMemory) {
        const auto line = [](const char* what, const benchsupport::MemoryFigures& m) {
            std::printf("  %-24s peak RSS %6.1f MiB, %6.1f MiB above the %5.1f MiB held before the send\n",
                        what, m.peakKiB / 1024.0, (m.peakKiB - m.baseKiB) / 1024.0, m.baseKiB / 1024.0);
        };
        line("Send to the outbox file", *oursMemory);
        line("the MIME writer alone", *writerMemory);
        std::printf("  memory ratio above the base %.2f (aim: at most 1.5), of the peak %.2f\n",
                    static_cast<double>(oursMemory->peakKiB - oursMemory->baseKiB) /
                        static_cast<double>(std::max(1L, writerMemory->peakKiB - writerMemory->baseKiB)),
                    static_cast<double>(oursMemory->peakKiB) / static_cast<double>(writerMemory->peakKiB));
    } else {
        std::printf("  (the memory children failed)\n");
    }
    return 0;
}
