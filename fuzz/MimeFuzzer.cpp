// Feeds arbitrary bytes to the MIME reader: the first byte picks what reads the rest.
//   0: a whole message: headers, MIME headers, body parts, and the extraction of text, HTML and
//      attachments (every part, nested ones included), whose names are made file names;
//   1: the three decoders (quoted-printable, Q, base64) and the text conversions;
//   2: the header parser's readings (items, parameters, bracketed items, unstructured text);
//   3: header dates.
// Any outcome but a result or a refusal is a finding.
#include "FuzzSupport.h"
#include "mime/RFC822Date.h"
#include "mime/RFC822HeaderParser.h"
#include "mime/RFC822Parser.h"
#include "mime/RFC822StringBuffer.h"
#include "platform/foundation/SafeFileName.h"

#include <QtCore/QByteArray>
#include <cstdint>

namespace {

void readMessage(const QByteArray& data) {
    RFC822Parser parser(data);
    (void)parser.body();
    for (const QString& name : parser.headerNames())
        (void)parser.valueForHeaderNamed(name);
    QString html;
    QList<MimeAttachment> attachments;
    parser.extractHtml(&html, &attachments);
    for (const MimeAttachment& attachment : attachments) {
        const QString name = fnd::safeFileName(attachment.fileName);
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
            name.toUtf8().size() > fnd::kMaxFileNameBytes)
            __builtin_trap();
    }
    for (quint64 i = 0; i < 4; ++i)
        (void)parser.bodyPart(i);
}

void decode(const QByteArray& data) {
    for (auto buffer :
         {RFC822StringBuffer::createWithQuotedPrintable(data), RFC822StringBuffer::createWithQEncoded(data),
          RFC822StringBuffer::createWithBase64(data)}) {
        if (!buffer)
            continue;
        auto copy = *buffer;
        (void)copy.getStringWithEncoding(fnd::kUTF8StringEncoding);
        (void)buffer->getData();
    }
    (void)RFC822Parser::htmlFromPlainText(QString::fromUtf8(data));
}

void readHeader(const QByteArray& data) {
    const QString content = QString::fromUtf8(data);
    RFC822HeaderParser items(QStringLiteral("x"), content);
    quint64 type = 1;
    for (int i = 0; i < 1000 && type != RFC822HeaderParser::ItemTypeEnd; ++i)
        (void)items.parseItem(&type);
    RFC822HeaderParser parameters(QStringLiteral("content-type"), content);
    (void)parameters.parseItem(&type);
    QString value;
    for (int i = 0;
         i < 200 && !parameters.parsePropertyItemWithSeparator(QStringLiteral(";"), &value).isNull(); ++i) {
    }
    RFC822HeaderParser bracketed(QStringLiteral("content-id"), content);
    (void)bracketed.parseBracketedItem();
    RFC822HeaderParser unstructured(QStringLiteral("subject"), content);
    (void)unstructured.parseUnstructuredText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool started = [] {
        fuzzsupport::startQuietly();
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    const QByteArray data(reinterpret_cast<const char*>(bytes) + 1, static_cast<qsizetype>(size - 1));
    switch (bytes[0] % 4) {
    case 0:
        readMessage(data);
        break;
    case 1:
        decode(data);
        break;
    case 2:
        readHeader(data);
        break;
    default:
        (void)RFC822Date::dateFromString(QString::fromUtf8(data));
        break;
    }
    return 0;
}
