// A message with a large attachment sent through the outbox to the scripted stand-in, at 12.1 (the
// request body is the MIME text itself) and at 14.1 (the MIME inside the WBXML SendMail): the
// attachment goes from its file to the outbox's MIME file and from there to the request body in
// pieces, so the process's memory stays near where it was however large the attachment. What the
// stand-in received is read by python3's email package: one recipient, and the attachment decoded
// is the file, byte for byte.
#include "HeapPeak.h"
#include "PeerProcess.h"
#include "ServicesTestSupport.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Paths.h"
#include "util/FileHash.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace outbox_large_attachment_test {

using namespace Qt::StringLiterals;
using controllertestsupport::httpReply;
using controllertestsupport::received;
using servicestestsupport::OutboxTest;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// The attachment: 64 MiB of pseudo-random bytes (its base64 in the message about 87 MiB).
constexpr qint64 kAttachmentBytes = 64 * kMiB;
// The send holds a few buffers of at most a few hundred KiB at a time (the MIME writer's output
// buffer, Rfc822Message::kOutputBufferBytes, one read chunk of the attachment, the request body's
// transfer buffer, the digest's read buffer), whatever the attachment's size. The bound leaves room
// for everything else the process does meanwhile (the store, the log, the engine): a quarter of the
// attachment, where holding the message whole once would take more than the attachment itself.
constexpr qint64 kGrowthLimit = 16 * kMiB;

// Writes `size` pseudo-random bytes to `path` a MiB at a time; their SHA-256 in hexadecimal.
QString writePseudoRandomFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray piece(kMiB, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (qint64 written = 0; written < size; written += piece.size()) {
        for (qsizetype i = 0; i < piece.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(piece.data() + i, &state, 8);
        }
        digest.addData(piece);
        if (file.write(piece) != piece.size())
            return {};
    }
    return file.flush() ? QString::fromLatin1(digest.result().toHex()) : QString();
}

// python3's reading of a received request body (sent_mime.py).
QJsonObject readSentMime(const QString& bodyFile) {
    const auto run = testsupport::runProgram(
        {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_SENT_MIME_SCRIPT), bodyFile}, 120);
    if (!run || run->exitCode != 0) {
        ADD_FAILURE() << "sent_mime.py failed: " << (run ? run->errors.toStdString() : "it did not run");
        return {};
    }
    return QJsonDocument::fromJson(run->output).object();
}

} // namespace

using OutboxLarge = OutboxTest;

TEST_F(OutboxLarge, ALargeAttachmentGoesToTheServerWithoutBeingHeldWhole) {
    for (const QString& version : {u"12.1"_s, u"14.1"_s}) {
        SCOPED_TRACE(version.toStdString());
        easstub::reset();
        if (!accountId.isEmpty())
            ASController::sharedInstance().removeAllAccountsForTesting();
        ASSERT_NO_FATAL_FAILURE(makeOutboxAccount(version));

        // The attachment as compose leaves it: a file in the attachment store and its row.
        const QString relative = u"LargeAttachmentTest/figures.bin"_s;
        const QString absolute = QDir(fnd::Paths::documentsDirectory()).filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(absolute).path()));
        const QString fileDigest = writePseudoRandomFile(absolute, kAttachmentBytes);
        ASSERT_FALSE(fileDigest.isEmpty());
        const auto message = composeMessage(u"Large attachment at "_s + version);
        {
            const auto context = ManagedObjectContextUtils::createContext();
            const auto item = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message));
            ASSERT_TRUE(item);
            const auto attachment = FileAttachment::createWithRelativeFilePath(
                relative, u"figures.bin"_s, u"application/octet-stream"_s, kAttachmentBytes, {}, context);
            ASSERT_TRUE(attachment);
            item->addFileAttachmentsObject(attachment);
            ASSERT_TRUE(context->save().ok());
        }
        easstub::enqueue(
            httpReply(u"SendMail"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}}));

        testsupport::HeapPeak peak;
        ASSERT_TRUE(peak.start());
        ASSERT_EQ(submitAndWait(message), SendMailStatusSuccess);
        const qint64 growth = peak.growth();
        RecordProperty("growthKiB" + version.toStdString(), std::to_string(growth / 1024));
        std::printf("At %s the %s grew by %lld KiB for an attachment of %lld MiB\n", qPrintable(version),
                    qPrintable(testsupport::HeapPeak::method()), static_cast<long long>(growth / 1024),
                    static_cast<long long>(kAttachmentBytes / kMiB));
        EXPECT_LT(growth, kGrowthLimit)
            << "the " << testsupport::HeapPeak::method().toStdString() << " grew by " << growth / kMiB
            << " MiB for an attachment of " << kAttachmentBytes / kMiB << " MiB";

        const auto sent = received(u"SendMail"_s);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_FALSE(sent[0].bodyFile.isEmpty()) << "the stand-in keeps a large body in a file";
        EXPECT_EQ(sent[0].header(u"Content-Length"_s).toLongLong(), sent[0].bodyLength);
        const QJsonObject mime = readSentMime(sent[0].bodyFile);
        EXPECT_EQ(mime.value(u"wrapped"_s).toBool(), version == u"14.1"_s);
        EXPECT_EQ(mime.value(u"to"_s).toArray(),
                  QJsonArray{QJsonValue(QJsonArray{u"Bob"_s, u"bob@example.test"_s})});
        const QJsonArray attachments = mime.value(u"attachments"_s).toArray();
        ASSERT_EQ(attachments.size(), 1);
        const QJsonObject decoded = attachments.first().toObject();
        EXPECT_EQ(decoded.value(u"filename"_s).toString(), u"figures.bin"_s);
        EXPECT_EQ(decoded.value(u"length"_s).toInteger(), kAttachmentBytes);
        EXPECT_EQ(decoded.value(u"sha256"_s).toString(), fileDigest);
        // Sent: the item and its MIME file are gone.
        EXPECT_FALSE(record(message).exists);
        EXPECT_TRUE(QDir(SendMailOperation::outboxFolderPath()).isEmpty(QDir::Files | QDir::NoDotAndDotDot));
        QFile::remove(absolute);
    }
}

} // namespace outbox_large_attachment_test
