// One RFC 822/MIME message, or one body part of a multipart message, read from its bytes.
//
// Making a parser splits the header block from the body, unfolds and stores every header (names in
// lower case, duplicates kept, in order), and examines the MIME headers (type, charset, boundary,
// content id, transfer encoding, disposition and file names) and the address and subject headers;
// only the first header of each name counts. Header lines end in CR LF; bare LF and CR are ordinary
// bytes. Header contents are UTF-8; a header whose content is not is dropped, and one longer than
// kMaximumHeaderLength is cut to it. Nothing is rejected as a whole: a missing or malformed header
// leaves its values unset or at their defaults, and is logged.
//
// A parser then serves the body, the n-th part of a multipart body (the parts are found once, on the
// first request), header values by name, and the extraction of the body text or HTML and the decoded
// attachments (RFC822Parser+Extraction.cpp). Parsers for parts are made with subParserWithMime; they
// are short-lived values, used by one thread at a time, that share nothing but the S/MIME engine.
#pragma once

#include "mime/MimeAttachment.h"
#include "mime/RFC822HeaderParser.h"
#include "platform/foundation/CharsetConverter.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

class SMIME;

// Content-Transfer-Encoding codes.
enum ContentTransferEncoding : quint64 {
    ContentTransferEncodingUndefined = 0, // a value not listed here, or an unparseable header
    ContentTransferEncoding7Bit = 1,      // also when the header is absent
    ContentTransferEncodingQuotedPrintable = 2,
    ContentTransferEncodingBase64 = 3,
    ContentTransferEncodingBinary = 4,
    ContentTransferEncoding8Bit = 5,
};

class RFC822Parser {
public:
    // Multipart bodies nested deeper than this give nothing (logged) when extracted.
    static constexpr int kMaximumNestingDepth = 32;
    // The longest header content kept, in bytes after unfolding (1 MiB). A longer header is cut to
    // this length (at a space where one lies close before it), not dropped, so that the message still
    // reads and shows; the cut is logged. No real mail needs more, and it bounds the work that a
    // hostile header (a Subject of millions of encoded-words, a To of endless addresses) can cause.
    static constexpr qsizetype kMaximumHeaderLength = 1024 * 1024;

    explicit RFC822Parser(QByteArray mime, std::shared_ptr<SMIME> smimeEngine = nullptr);
    // The message text in its UTF-8 form.
    explicit RFC822Parser(const QString& mime, std::shared_ptr<SMIME> smimeEngine = nullptr);

    // A parser for a part (one level deeper) with the same S/MIME engine.
    [[nodiscard]] std::unique_ptr<RFC822Parser> subParserWithMime(QByteArray mime) const;

    const QByteArray& mime() const { return mime_; }
    QStringList headerNames() const { return headerNames_; }
    QStringList headerContents() const { return headerContents_; }
    // The byte offset of the body.
    quint64 bodyOffset() const { return bodyOffset_; }
    // How many multipart levels lie above this part (0 for a whole message).
    int depth() const { return depth_; }

    // The media type as written (text/plain); null when absent or unparseable.
    const QString& contentType() const { return contentType_; }
    // The encoding of the charset parameter; that of "us-ascii" when the parameter or the header is
    // missing; fnd::kInvalidStringEncoding when the charset is not recognised (the text is then read
    // as UTF-8, else Windows-1252).
    fnd::StringEncoding contentTypeCharset() const { return contentTypeCharset_; }
    // The boundary parameter, kept for multipart types only.
    const QString& contentTypeBoundary() const { return contentTypeBoundary_; }
    // The "name" parameter of the content type (RFC 2047 and RFC 2231 forms decoded).
    const QString& contentTypeFileName() const { return contentTypeFileName_; }
    const QString& contentId() const { return contentId_; }
    quint64 contentTransferEncoding() const { return contentTransferEncoding_; }
    const QString& contentDisposition() const { return contentDisposition_; }
    // The disposition's file name (RFC 2047 and RFC 2231 forms decoded, continuations joined).
    const QString& contentDispositionFilename() const { return contentDispositionFilename_; }
    // Those headers' contents with encoded-words decoded; addresses are not split.
    const QString& subject() const { return subject_; }
    const QString& from() const { return from_; }
    const QString& to() const { return to_; }
    const QString& cc() const { return cc_; }
    const QString& bcc() const { return bcc_; }

    // The S/MIME engine handed in (none from the system's callers), and the layer state kept for it.
    const std::shared_ptr<SMIME>& smimeEngine() const { return smimeEngine_; }
    quint64 knownCrypto = 0;
    quint64 combinedCrypto = 0;
    bool cannotBeTripleWrapped = false;

    // The text after the header block, read as UTF-8; null when it is not UTF-8 or the offset lies
    // beyond the end.
    QString body() const;
    // The bytes after the header block.
    QByteArray bodyData() const;
    // The n-th body part (from 0), ending in the CR LF that begins the delimiter after it; null when
    // there is no boundary or no such part. The preamble and epilogue are never parts.
    QByteArray bodyPart(quint64 index) const;
    // A header parser over the first header of that (lower-case) name, which then counts as examined.
    [[nodiscard]] std::unique_ptr<RFC822HeaderParser> parserForHeaderNamed(const QString& name);
    // The content of the first header of that name, trimmed of whitespace and line ends, undecoded;
    // null when there is none. (RFC822Parser(Headers))
    QString valueForHeaderNamed(const QString& name) const;

    // The encoding of an IANA charset name or alias ("gb2312" read as GBK), or
    // fnd::kInvalidStringEncoding.
    static fnd::StringEncoding encodingFromCharset(const QString& charset);

    // ---- The body text, HTML and attachments (RFC822Parser+Extraction.cpp) ----
    // Fills at most one of text and HTML, and the attachments; an out-parameter that gets nothing
    // keeps what the caller put there. Any may be null.
    void extractText(QString* text, QString* html, QList<MimeAttachment>* attachments) const;
    // As extractText, with a text result turned into HTML, and a made-up HTML body for a message
    // that has attachments and no body.
    void extractHtml(QString* html, QList<MimeAttachment>* attachments) const;
    void extractFromMultipartAlternativeText(QString* text, QString* html,
                                             QList<MimeAttachment>* attachments) const;
    void extractFromMultipartRelatedOrMixedText(QString* text, QString* html,
                                                QList<MimeAttachment>* attachments) const;
    // Plain text as HTML, with the UTF-8 content-type meta tag and an auto-direction division.
    static QString htmlFromPlainText(const QString& text);
    // The text escaped for HTML between a prefix and a suffix: line breaks (LF, CR, CR LF) as
    // "<br>\n", the five markup characters as entities, C0 controls (but tab), DEL and C1 controls
    // dropped.
    static QString htmlFromPlainText(const QString& text, QByteArrayView prefix, QByteArrayView suffix);

    // One extraction's results; what a part gives (internal, and for the multipart walks).
    struct Extracted {
        std::optional<QString> text;
        std::optional<QString> html;
        std::optional<QList<MimeAttachment>> attachments;
        bool isEmpty() const { return !text && !html && !attachments; }
    };
    Extracted extract() const;

private:
    RFC822Parser(QByteArray mime, std::shared_ptr<SMIME> smimeEngine, int depth);

    void parseHeaders();
    void examineHeaders();
    void examineContentTypeHeader();
    void examineContentIdHeader();
    void examineContentTransferEncodingHeader();
    void examineContentDispositionHeader();
    void examineEmailHeaders();
    // Finds every delimiter once.
    void indexBodyParts() const;
    // A parser for part n that reads the part's bytes in place (it must not outlive this parser);
    // null when there is no such part.
    std::unique_ptr<RFC822Parser> subParserForBodyPart(quint64 index) const;
    struct PartRange {
        qsizetype start;
        qsizetype end; // -1: no closing boundary
    };
    // Where part n lies (logged when there is no such part).
    std::optional<PartRange> partRange(quint64 index) const;

    Extracted extractLeaf() const;
    Extracted extractAlternative() const;
    Extracted extractRelatedOrMixed() const;

    QByteArray mime_;
    std::shared_ptr<SMIME> smimeEngine_;
    int depth_ = 0;
    QStringList headerNames_;
    QStringList headerContents_;
    QSet<qsizetype> parsedHeaders_;
    quint64 bodyOffset_ = 0;

    QString contentType_;
    fnd::StringEncoding contentTypeCharset_ = fnd::kASCIIStringEncoding;
    QString contentTypeBoundary_;
    QString contentTypeFileName_;
    QString contentId_;
    quint64 contentTransferEncoding_ = ContentTransferEncoding7Bit;
    QString contentDisposition_;
    QString contentDispositionFilename_;
    QString subject_;
    QString from_;
    QString to_;
    QString cc_;
    QString bcc_;

    mutable bool partsIndexed_ = false;
    mutable std::vector<PartRange> parts_;
};
