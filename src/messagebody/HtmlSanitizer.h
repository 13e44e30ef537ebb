// Cleaning a message body's HTML before a page shows it or an editor quotes it.
//
// The body is parsed by libxml2's HTML parser (no network, no DTD, the document's own encoding hints
// ignored: the text is already Unicode), and cleaned in one pass over the parser's events, with no
// tree built: the cleaned style sheets of its head (where mail keeps most of its styles), then the
// children of its body element are written out again from an allow-list:
// - kept, with their allowed attributes: the text, list, table, quoting, heading and inline
//   formatting elements of mail (p, div, span, font, b, i, u, a, img, table, ul, blockquote, pre,
//   center, ...) and style elements, whose style sheet is cleaned (StyleSanitizer.h);
// - dropped with everything inside: script, noscript, iframe, frame, frameset, object, embed,
//   applet, svg, math, template, form controls (input, select, textarea, option), meta (so no
//   refresh), base, link, title, head, audio, video, canvas and the like;
// - any other element is unwrapped: its tag goes, its content stays (form, label, o:p, ...).
// Attributes: presentational ones (align, bgcolor, border, colspan, width, face, size, ...), title,
// lang, dir, class, alt, a cleaned style, "name" on links; href on links unless its scheme is
// javascript, vbscript, data, file or another that runs or reads locally (links are judged again
// when followed); src on pictures and background anywhere only for http, https, cid: and data:
// pictures; contenteditable unless asked to remove it. Event handlers (on*), id, form actions and
// everything else go. Remote addresses are kept but nothing is fetched here: whether a picture or
// style sheet loads is the page's decision.
// Comments, processing instructions and CDATA go. Text and attribute values are escaped once.
//
// The body's background colour is read from the document as a browser would compute it:
// the body's style attribute, else the last style sheet rule for the body, else its bgcolor
// attribute.
//
// Bounds: input over kMaxInputBytes (UTF-8) fails, and so does input past the bounds of libxml2's
// tree builder, which the cleaning keeps: elements nested more than 256 deep (beyond that the
// parser's search of the open elements for each end tag makes parsing quadratic) or a text of more
// than 10 MB. libxml2 checks attribute names for duplicates with a scan per attribute (quadratic),
// so before parsing, a start tag with more than kMaxAttributesPerTag attributes is cut to its first
// ones by a linear scan. Style text is bounded: a style attribute of more than
// kMaxStyleAttributeBytes is dropped unread, and a style element's text is read to its first
// kMaxStyleSheetBytes (the rest dropped, an unterminated element's too). The cleaned body is at most
// kMaxOutputGrowthPercent of the body's size and kOutputSlackBytes more (UTF-8): a body whose
// cleaning would pass that (its escapes and the written form of its styles grow it) fails as too
// large. The work can be done in slices (advance) so that a caller on the main thread keeps its loop
// turning and can give up: the parse then runs on a thread of its own in turns with the caller's
// (never both at once), and pauses when a slice's time is up, inside a style sheet's cleaning too.
// Not thread-safe: one object per thread. The text fallback (textFallback) is a function of its
// input alone and may run on any thread; it is bounded too: at most kMaxFallbackLength characters
// of HTML, and it stops at the deadline its caller gives (the loader: kFallbackTimeLimit).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>
#include <chrono>
#include <memory>
#include <optional>

namespace messagebody {

inline const QString kMessageBodyErrorDomain = QStringLiteral("MessageBodyErrorDomain");
enum MessageBodyErrorCode : qint64 {
    MessageBodyErrorTooLarge = 1,
    MessageBodyErrorUnparsable = 2,
    MessageBodyErrorTimedOut = 3,
};

struct SanitizerOptions {
    // Drop "contenteditable" attributes (kept otherwise: they run nothing).
    bool removeContentEditable = false;
};

// The text of a body shown in place of its cleaned HTML.
struct TextFallback {
    // Escaped HTML with "<br>" line breaks.
    QString html;
    // Whether the text stops before the body's end (at the length bound or the deadline).
    bool cut = false;
};

struct SanitizedBody {
    // The cleaned children of the body element; "" for a document without body content.
    QString innerHtml;
    // The body's background colour as CSS text; "" when it has none.
    QString backgroundColor;
    // How many references of the cleaned body name something on the network (pictures, backgrounds,
    // style sheets and url() values): what a page fetches only with the user's consent.
    qsizetype remoteReferences = 0;
};

// What a body cleaned in slices has given so far (HtmlSanitizer::cleanedSoFar): the start of its
// cleaned inner HTML, as UTF-8, which the rest only follows. Views into the cleaner's output, valid
// until its next advance.
struct CleanedSoFar {
    // The cleaned style sheets of the head, which come first (complete once the body has started).
    QByteArrayView headStyles;
    // The body's cleaned content written so far, after them.
    QByteArrayView body;
    // The body's background colour as read so far (a later style element of the body may still
    // change it).
    QString backgroundColor;
};

class HtmlSanitizer {
public:
    static constexpr qsizetype kMaxInputBytes = 32 * 1024 * 1024;
    static constexpr int kMaxAttributesPerTag = 256;
    static constexpr qsizetype kMaxStyleAttributeBytes = 64 * 1024;
    static constexpr qsizetype kMaxStyleSheetBytes = 1024 * 1024;
    static constexpr qsizetype kMaxOutputGrowthPercent = 150;
    static constexpr qsizetype kOutputSlackBytes = 64 * 1024;
    // The text fallback's bounds: the length of its HTML (UTF-16 code units), and the time the
    // loader gives its scan.
    static constexpr qsizetype kMaxFallbackLength = 2 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kFallbackTimeLimit{1000};
    // The line breaks of one block of the text fallback (see textFallback).
    static constexpr int kFallbackBreaksPerBlock = 1024;

    explicit HtmlSanitizer(const QString& html, SanitizerOptions options = {});
    ~HtmlSanitizer();
    HtmlSanitizer(const HtmlSanitizer&) = delete;
    HtmlSanitizer& operator=(const HtmlSanitizer&) = delete;

    // Works until `deadline` has passed or the body is done; true when it is done (cleaned or
    // failed). Each call does some work however little time is left: a batch of the parser's events
    // cleaned and written out. A first call without a deadline does the whole body on this thread.
    bool advance(const QDeadlineTimer& deadline);
    // After a done advance: the failure, if any.
    const std::optional<fnd::Error>& error() const;
    // After a done advance without error.
    SanitizedBody result() const;
    // Between two advances of a body that is not done, once its body element has started: what is
    // written of it. Every byte written is final: the result's inner HTML (as UTF-8) begins with
    // headStyles then body, unless a later part of the document changes the head's style sheets
    // (a second head). Nothing before the body has started, after the end or a failure.
    std::optional<CleanedSoFar> cleanedSoFar() const;

    // The whole body in one go.
    static std::optional<SanitizedBody> sanitize(const QString& html, SanitizerOptions options = {},
                                                 fnd::Error* error = nullptr);

    // The text of the body for a page, when cleaning failed or took too long: tags removed (script,
    // style, head and title with their content), a line break for a break or a run of block ends,
    // written as escaped HTML with "<br>" line breaks. Character references of the body ("&lt;",
    // "&#38;", "&#x26;") are kept as they are, for the page to read; any other "&" is escaped.
    // One scan over the body, each character looked at a bounded number of times (no regular
    // expression: a lone surrogate is a character like any other). The text stops, `cut`, before
    // it would pass `maxLength` (never inside a surrogate pair) or once `deadline` has passed.
    // A text of more than kFallbackBreaksPerBlock line breaks is written in blocks ("<div>...</div>")
    // of at most that many each, which a page shows as the same lines: Chromium's layout of one
    // block takes a time that grows with the square of its line breaks.
    static TextFallback textFallback(const QString& html,
                                     const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                                     qsizetype maxLength = kMaxFallbackLength);
    // textFallback's text without a deadline.
    static QString plainTextFallback(const QString& html);

    // The start tags of `html` cut to at most `limit` attributes each (see above); the input itself
    // when none has more.
    static QByteArray withAttributesCapped(const QByteArray& html, int limit);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace messagebody
