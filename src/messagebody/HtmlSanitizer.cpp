#include "messagebody/HtmlSanitizer.h"

#include "messagebody/HtmlCleaning.h"
#include "messagebody/StyleSanitizer.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace messagebody {

using namespace cleaning;

namespace {

// How many of the parser's events (elements and runs of text) come between two looks at the clock; a
// style attribute counts as one event more for each kStyleBytesPerEvent bytes of it (its cleaning
// takes about that long).
constexpr qsizetype kEventsPerClockCheck = 256;
constexpr qsizetype kStyleBytesPerEvent = 64;

// The bounds libxml2's tree builder sets, which the cleaner keeps as its own (the cleaner follows
// the parser's events and builds no tree, but reads what the tree would have held): an element
// more than this many levels deep stops the parse (past it the parser's search of the open
// elements for each end tag makes parsing quadratic)...
constexpr size_t kMaxOpenElements = 256;
// ... and so does a text that grows past XML_MAX_TEXT_LENGTH bytes (a text node of the tree: the
// parser's pieces of text, one after the other, with no element, comment or style text between).
constexpr size_t kMaxTextLength = XML_MAX_TEXT_LENGTH;

// An attribute's value as the parser gives it (UTF-8, its references read): an attribute written
// without a value has none, which a boolean attribute ("nowrap", "checked") reads as its name.
const char* attributeText(const xmlChar* attributeName, const xmlChar* value) {
    if (value)
        return reinterpret_cast<const char*>(value);
    return htmlIsBooleanAttr(attributeName) ? reinterpret_cast<const char*>(attributeName) : "";
}

QString attributeValue(const xmlChar* attributeName, const xmlChar* value) {
    return QString::fromUtf8(attributeText(attributeName, value));
}

// How many pieces (tags, references, runs of text) the text fallback writes between two looks at
// the clock.
constexpr int kPiecesPerClockCheck = 256;

// What the text fallback does with a tag: drops it with its content (script, style, head, title),
// writes a line break for it (a break, the end of a block), or drops the tag alone.
struct FallbackTag {
    enum Kind { Hidden, Breaking, Other };
    Kind kind = Other;
    // The name in lower case, for a hidden element's end tag.
    QString name;
};

// The kind of a tag by its name as written ("SCRIPT", "/div", "br"). The names that matter are
// ASCII and no other character lowers to one of their letters, so a name with any other character
// is none of them.
FallbackTag fallbackTag(QStringView written) {
    static const QStringList hidden = {u"script"_s, u"style"_s, u"head"_s, u"title"_s};
    static const QStringList breaking = {u"br"_s,  u"/p"_s,  u"/div"_s, u"/tr"_s, u"/li"_s, u"/h1"_s,
                                         u"/h2"_s, u"/h3"_s, u"/h4"_s,  u"/h5"_s, u"/h6"_s};
    constexpr qsizetype longest = 6;
    if (written.isEmpty() || written.size() > longest)
        return {};
    char16_t lower[longest];
    for (qsizetype k = 0; k < written.size(); ++k) {
        const char16_t c = written[k].unicode();
        if (c >= 0x80)
            return {};
        lower[k] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    const QStringView name(lower, written.size());
    for (const QString& candidate : hidden) {
        if (name == candidate)
            return {FallbackTag::Hidden, candidate};
    }
    for (const QString& candidate : breaking) {
        if (name == candidate)
            return {FallbackTag::Breaking, candidate};
    }
    return {};
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Where the character reference that starts at text[at] ('&') ends (past its ';'): "&#" and one to
// seven digits, "&#x" and one to six hexadecimal digits, or "&", a letter and one to 31 letters or
// digits; -1 when no reference starts there.
qsizetype characterReferenceEnd(const QChar* text, qsizetype at, qsizetype n) {
    qsizetype j = at + 1;
    qsizetype start = 0;
    qsizetype least = 1;
    qsizetype most = 0;
    bool (*allowed)(QChar) = nullptr;
    if (j < n && text[j] == u'#') {
        ++j;
        if (j < n && (text[j] == u'x' || text[j] == u'X')) {
            ++j;
            allowed = isAsciiHexDigit;
            most = 6;
        } else {
            allowed = isAsciiDigit;
            most = 7;
        }
        start = j;
    } else if (j < n && isAsciiLetter(text[j])) {
        start = j++;
        allowed = [](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c); };
        least = 2;
        most = 32;
    } else {
        return -1;
    }
    while (j < n && j - start < most && allowed(text[j]))
        ++j;
    return j - start >= least && j < n && text[j] == u';' ? j + 1 : -1;
}

bool isFallbackSpecial(QChar c) {
    return c == u'<' || c == u'&' || c == u'>' || c == u'\r' || c == u'\n';
}

// Runs a piece of work on a thread of its own in turns with the thread that asks for it: while the
// one runs, the other waits, so the work is done as on the asking thread, in slices that the work
// ends itself (pause). libxml2's parse of a whole document is one call that cannot be left and
// taken up again (its push parser, which can, reads HTML otherwise).
class WorkInTurns {
public:
    explicit WorkInTurns(std::function<void()> work)
        : work_(std::move(work)) {}
    // Work that has paused is told to end (its pause returns false), and is waited for.
    ~WorkInTurns() {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            givenUp_ = true;
            workersTurn_ = true;
        }
        turnChanged_.notify_all();
        thread_.join();
    }
    WorkInTurns(const WorkInTurns&) = delete;
    WorkInTurns& operator=(const WorkInTurns&) = delete;

    // Lets the work run until it pauses or ends; true once it has ended.
    bool resume() {
        std::unique_lock lock(mutex_);
        if (ended_)
            return true;
        workersTurn_ = true;
        if (thread_.joinable())
            turnChanged_.notify_all();
        else
            thread_ = std::thread([this] { run(); });
        turnChanged_.wait(lock, [this] { return !workersTurn_; });
        return ended_;
    }

    // From the work: gives the turn back and waits for the next; false when the asking side has
    // given up, and the work is to end.
    bool pause() {
        std::unique_lock lock(mutex_);
        workersTurn_ = false;
        turnChanged_.notify_all();
        turnChanged_.wait(lock, [this] { return workersTurn_; });
        return !givenUp_;
    }

private:
    void run() {
        work_();
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
            workersTurn_ = false;
        }
        turnChanged_.notify_all();
    }

    std::function<void()> work_;
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    bool workersTurn_ = false;
    bool givenUp_ = false;
    bool ended_ = false;
    std::thread thread_;
};

} // namespace

// The cleaning follows libxml2's HTML parser's events in one pass and writes as they come: it keeps
// no tree, only the elements open at the time (the parser's end of an element closes the last one
// opened, as the tree builder does) and what the tree would have made of them:
// - the root is the document's first element; an element opened with none open later (only an
//   "html", which the parser opens before anything else) is beside the body, wherever libxml2's
//   tree builder would have put it;
// - the body is the root's first "body" child, whose content is written; the style sheets of the
//   root's "head" children are written before it (buffered) when there is a body;
// - a text is the run of the parser's pieces with no other event between (a text node of the tree):
//   its length is bounded as the tree builder bounds it.
struct HtmlSanitizer::State {
    enum class Phase { Parse, Done };
    // What an open element is to the writing.
    enum class Role {
        Root,
        Head,
        // The body, or an element in it whose content is written (kept or unwrapped).
        Written,
        // A style element of the head or the written content, whose text is gathered.
        HeadStyle,
        BodyStyle,
        // Anything else: nothing in it is written (dropped, in a void element, beside the body).
        Outside,
    };
    struct OpenElement {
        Role role;
        // For a kept element, its name for the end tag; null when no end tag is written.
        const char* closingName;
    };

    explicit State(SanitizerOptions options)
        : writer(options) {}

    QString html;
    Phase phase = Phase::Parse;
    BodyWriter writer;
    QByteArray& out = writer.out;
    // The head's cleaned style sheets, which go before the body's content.
    QByteArray headStyles;
    qsizetype headRemoteReferences = 0;
    // The body's colour from the style sheets of the head, and from those in the body (the later).
    QString headSheetColor;
    QString sheetColor;
    QString background;
    std::optional<fnd::Error> error;
    // By the name's pointer (the parser keeps one copy of each name in its dictionary).
    std::unordered_map<const xmlChar*, ElementKind> kinds;

    // The parse, while it runs, and its turns when it runs in slices.
    htmlParserCtxtPtr parser = nullptr;
    std::unique_ptr<WorkInTurns> turns;
    QDeadlineTimer deadline;
    qsizetype sinceClockCheck = 0;
    // The work of the start tag being written, in events, beyond the tag's own.
    qsizetype tagWork = 0;
    bool givenUp = false;
    // The most the cleaned body may come to (see kMaxOutputGrowthPercent).
    qsizetype mostOutput = 0;

    std::vector<OpenElement> open;
    bool rootSeen = false;
    bool bodySeen = false;
    std::optional<QString> bodyStyle;
    std::optional<QString> bodyBgcolor;
    // The text of the style element open, if one is (the gathering ends with it).
    bool gathering = false;
    QByteArray styleText;
    // Whether the last event made a text, and the text's length so far.
    bool inText = false;
    size_t textLength = 0;

    const ElementKind& kindOf(const xmlChar* elementName) {
        auto found = kinds.find(elementName);
        if (found == kinds.end())
            found = kinds.emplace(elementName, elementKind(reinterpret_cast<const char*>(elementName))).first;
        return found->second;
    }
    void fail(MessageBodyErrorCode code, const QString& description) {
        error = fnd::Error::withDescription(kMessageBodyErrorDomain, code, description);
        phase = Phase::Done;
    }

    bool advance(const QDeadlineTimer& until);
    void parse();
    void finish();
    bool stopped() const { return !parser || parser->disableSAX; }
    // After `events` of the parser's events' work: in slices, the turn is handed back once the
    // slice's time is up.
    void lookAtTheClock(qsizetype events = 1);
    // In slices, hands the turn back when the slice's time is up; false when the caller gave up
    // (the parse is stopped).
    bool pauseIfDue();
    // Stops the parse, as too large, once the cleaned body has passed its bound.
    void checkOutputSize();
    Role roleOf(Role parent, const xmlChar* elementName, const xmlChar** attributes,
                const char*& closingName);
    void startElement(const xmlChar* elementName, const xmlChar** attributes);
    void endElement();
    void characters(const char* text, int length);
    void styleCharacters(const char* text, int length);
    void gatherStyleText(const char* text, int length);
    void otherNode();
    void writeAttributes(const xmlChar** attributes, const ElementKind& kind);

    static State& of(void* context) {
        return *static_cast<State*>(static_cast<htmlParserCtxtPtr>(context)->_private);
    }
    static const htmlSAXHandler& handler();
};

// The parser's events the cleaning follows (the others, and the whitespace the parser finds
// ignorable, make nothing the cleaning reads, as in libxml2's tree builder for HTML).
const htmlSAXHandler& HtmlSanitizer::State::handler() {
    static const htmlSAXHandler handler = [] {
        htmlSAXHandler h{};
        h.startElement = [](void* context, const xmlChar* name, const xmlChar** attributes) {
            of(context).startElement(name, attributes);
        };
        h.endElement = [](void* context, const xmlChar*) { of(context).endElement(); };
        h.characters = [](void* context, const xmlChar* text, int length) {
            of(context).characters(reinterpret_cast<const char*>(text), length);
        };
        // The text of script and style elements.
        h.cdataBlock = [](void* context, const xmlChar* text, int length) {
            of(context).styleCharacters(reinterpret_cast<const char*>(text), length);
        };
        h.comment = [](void* context, const xmlChar*) { of(context).otherNode(); };
        h.processingInstruction = [](void* context, const xmlChar*, const xmlChar*) {
            of(context).otherNode();
        };
        h.getEntity = xmlSAX2GetEntity;
        h.initialized = 1;
        return h;
    }();
    return handler;
}

bool HtmlSanitizer::State::advance(const QDeadlineTimer& until) {
    deadline = until;
    // The whole body in one go runs here; in slices, on the parse's thread in turns with this one.
    if (!turns && deadline.isForever())
        parse();
    else if (!turns)
        turns = std::make_unique<WorkInTurns>([this] { parse(); });
    // A parse that has ended gives its thread back at once.
    if (turns && turns->resume())
        turns.reset();
    return phase == Phase::Done;
}

void HtmlSanitizer::State::parse() {
    const QByteArray utf8 = html.toUtf8();
    html.clear();
    if (utf8.size() > kMaxInputBytes) {
        fail(MessageBodyErrorTooLarge,
             u"The message body has %1 bytes, more than the %2 that are shown"_s.arg(utf8.size())
                 .arg(kMaxInputBytes));
        return;
    }
    if (utf8.trimmed().isEmpty()) {
        phase = Phase::Done;
        return;
    }
    const QByteArray capped = withAttributesCapped(utf8, kMaxAttributesPerTag);
    mostOutput = utf8.size() / 100 * kMaxOutputGrowthPercent + kOutputSlackBytes;
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> context(htmlNewParserCtxt(),
                                                                         htmlFreeParserCtxt);
    if (!context) {
        fail(MessageBodyErrorUnparsable, u"The message body could not be read as HTML"_s);
        return;
    }
    *context->sax = handler();
    context->_private = this;
    parser = context.get();
    open.reserve(kMaxOpenElements + 1);
    // No document is built: the handler makes none.
    xmlFreeDoc(htmlCtxtReadMemory(parser, capped.constData(), int(capped.size()), nullptr, "UTF-8", options));
    const bool halted = parser->disableSAX;
    parser = nullptr;
    if (givenUp || phase == Phase::Done)
        return;
    // Past its bounds (see kMaxOpenElements) the parse stops: what it read is only part of the body.
    if (halted) {
        fail(MessageBodyErrorUnparsable,
             u"The message body nests its elements too deeply or holds too long a text to be read as HTML"_s);
        return;
    }
    finish();
}

// The head's style sheets go before the body's content (mail is mostly styled there), and they may
// colour the body; a document without a body gives nothing.
void HtmlSanitizer::State::finish() {
    if (bodySeen) {
        out.prepend(headStyles);
        writer.remoteReferences += headRemoteReferences;
        background = BodyWriter::backgroundColor(
            bodyStyle, sheetColor.isEmpty() ? headSheetColor : sheetColor, bodyBgcolor);
    }
    headStyles.clear();
    phase = Phase::Done;
}

// In slices, the parse hands the turn back once the slice's time is up; when the caller has given
// up (the cleaner is gone), it stops.
void HtmlSanitizer::State::lookAtTheClock(qsizetype events) {
    sinceClockCheck += events;
    if (sinceClockCheck < kEventsPerClockCheck)
        return;
    sinceClockCheck = 0;
    pauseIfDue();
}

bool HtmlSanitizer::State::pauseIfDue() {
    if (givenUp || phase == Phase::Done)
        return false;
    if (!turns || !deadline.hasExpired() || turns->pause())
        return true;
    givenUp = true;
    if (parser)
        xmlStopParser(parser);
    return false;
}

void HtmlSanitizer::State::checkOutputSize() {
    if (out.size() + headStyles.size() <= mostOutput || phase == Phase::Done)
        return;
    fail(MessageBodyErrorTooLarge,
         u"The cleaned message body would be more than %1 bytes, larger than the body allows"_s.arg(
             mostOutput));
    xmlStopParser(parser);
}

HtmlSanitizer::State::Role HtmlSanitizer::State::roleOf(Role parent, const xmlChar* elementName,
                                                        const xmlChar** attributes,
                                                        const char*& closingName) {
    const char* name = reinterpret_cast<const char*>(elementName);
    switch (parent) {
    case Role::Root:
        if (qstrcmp(name, "head") == 0)
            return Role::Head;
        if (qstrcmp(name, "body") != 0 || bodySeen)
            return Role::Outside;
        bodySeen = true;
        for (const xmlChar** a = attributes; a && *a; a += 2) {
            // A style past its bound is dropped unread, as on any element.
            if (!bodyStyle && qstrcmp(reinterpret_cast<const char*>(a[0]), "style") == 0 &&
                qsizetype(qstrlen(attributeText(a[0], a[1]))) <= kMaxStyleAttributeBytes)
                bodyStyle = attributeValue(a[0], a[1]);
            if (!bodyBgcolor && qstrcmp(reinterpret_cast<const char*>(a[0]), "bgcolor") == 0)
                bodyBgcolor = attributeValue(a[0], a[1]);
        }
        return Role::Written;
    case Role::Head:
        return qstrcmp(name, "style") == 0 ? Role::HeadStyle : Role::Outside;
    case Role::Written:
        break;
    case Role::HeadStyle:
    case Role::BodyStyle:
    case Role::Outside:
        return Role::Outside;
    }
    const ElementKind& kind = kindOf(elementName);
    switch (kind.action) {
    case Action::Drop:
        return Role::Outside;
    case Action::Unwrap:
        return Role::Written;
    case Action::Keep:
        break;
    }
    if (kind.isStyle)
        return Role::BodyStyle;
    appendBytes(out, '<');
    appendBytes(out, name, qsizetype(std::strlen(name)));
    writeAttributes(attributes, kind);
    appendBytes(out, '>');
    checkOutputSize();
    if (kind.isVoid)
        return Role::Outside;
    closingName = name;
    return Role::Written;
}

void HtmlSanitizer::State::startElement(const xmlChar* elementName, const xmlChar** attributes) {
    if (stopped())
        return;
    if (open.size() > kMaxOpenElements) {
        xmlStopParser(parser);
        return;
    }
    inText = false;
    const char* closingName = nullptr;
    Role role = Role::Outside;
    if (!open.empty()) {
        role = roleOf(open.back().role, elementName, attributes, closingName);
    } else if (!rootSeen) {
        rootSeen = true;
        role = Role::Root;
    }
    if (role == Role::HeadStyle || role == Role::BodyStyle) {
        gathering = true;
        styleText.clear();
    }
    open.push_back({role, closingName});
    lookAtTheClock(1 + std::exchange(tagWork, 0));
}

void HtmlSanitizer::State::endElement() {
    if (stopped() || open.empty())
        return;
    inText = false;
    const OpenElement element = open.back();
    open.pop_back();
    if (element.closingName) {
        appendBytes(out, "</");
        appendBytes(out, element.closingName, qsizetype(std::strlen(element.closingName)));
        appendBytes(out, '>');
    } else if (element.role == Role::HeadStyle || element.role == Role::BodyStyle) {
        gathering = false;
        // A long sheet's cleaning pauses when the slice's time is up, as the parse does.
        const auto checkpoint = [this] { return pauseIfDue(); };
        if (element.role == Role::HeadStyle)
            BodyWriter::writeStyleSheet(styleText, headStyles, headSheetColor, headRemoteReferences,
                                        checkpoint);
        else
            BodyWriter::writeStyleSheet(styleText, out, sheetColor, writer.remoteReferences, checkpoint);
        styleText.clear();
    }
    checkOutputSize();
    lookAtTheClock();
}

void HtmlSanitizer::State::characters(const char* text, int length) {
    if (stopped() || open.empty())
        return;
    if (inText && textLength + size_t(length) > kMaxTextLength) {
        xmlStopParser(parser);
        return;
    }
    textLength = inText ? textLength + size_t(length) : size_t(length);
    inText = true;
    // A style element's text is all the text inside it.
    if (open.back().role == Role::Written) {
        appendEscaped(out, text, text + length, false);
        checkOutputSize();
    } else if (gathering) {
        gatherStyleText(text, length);
    }
    lookAtTheClock();
}

void HtmlSanitizer::State::styleCharacters(const char* text, int length) {
    if (stopped() || open.empty())
        return;
    inText = false;
    if (gathering)
        gatherStyleText(text, length);
    lookAtTheClock();
}

// A style element's text is kept to one byte past its bound (whose cleaning reads it to the bound).
void HtmlSanitizer::State::gatherStyleText(const char* text, int length) {
    const qsizetype room = kMaxStyleSheetBytes + 1 - styleText.size();
    if (room > 0)
        styleText.append(text, std::min<qsizetype>(room, length));
}

// A comment or processing instruction: a node that ends a text.
void HtmlSanitizer::State::otherNode() {
    inText = false;
}

void HtmlSanitizer::State::writeAttributes(const xmlChar** attributes, const ElementKind& kind) {
    int written = 0;
    for (const xmlChar** a = attributes; a && *a && written < kMaxAttributesPerTag; a += 2) {
        const char* name = reinterpret_cast<const char*>(a[0]);
        const auto value = [a] { return attributeValue(a[0], a[1]); };
        const auto writeRaw = [this, a] { appendEscapedValue(out, attributeText(a[0], a[1])); };
        const QByteArray attributeName = QByteArray::fromRawData(name, qstrlen(name));
        const qsizetype bytes = qstrlen(attributeText(a[0], a[1]));
        if (writer.writeAttribute(attributeName, kind, value, writeRaw, bytes))
            ++written;
        // A style is cleaned: its time counts (once the tag is written).
        if (isName(attributeName, "style"))
            tagWork += std::min(bytes, kMaxStyleAttributeBytes) / kStyleBytesPerEvent;
    }
}

HtmlSanitizer::HtmlSanitizer(const QString& html, SanitizerOptions options)
    : state_(std::make_unique<State>(options)) {
    state_->html = html;
}

// A parse in slices that has not ended is stopped first (its thread gives up at its next pause).
HtmlSanitizer::~HtmlSanitizer() {
    state_->turns.reset();
}

bool HtmlSanitizer::advance(const QDeadlineTimer& deadline) {
    return state_->phase == State::Phase::Done || state_->advance(deadline);
}

const std::optional<fnd::Error>& HtmlSanitizer::error() const {
    return state_->error;
}

SanitizedBody HtmlSanitizer::result() const {
    return {QString::fromUtf8(state_->out), state_->background, state_->writer.remoteReferences};
}

std::optional<CleanedSoFar> HtmlSanitizer::cleanedSoFar() const {
    const State& s = *state_;
    if (s.phase == State::Phase::Done || s.error || !s.bodySeen)
        return std::nullopt;
    return CleanedSoFar{s.headStyles, s.out,
                        BodyWriter::backgroundColor(s.bodyStyle,
                                                    s.sheetColor.isEmpty() ? s.headSheetColor : s.sheetColor,
                                                    s.bodyBgcolor)};
}

std::optional<SanitizedBody> HtmlSanitizer::sanitize(const QString& html, SanitizerOptions options,
                                                     fnd::Error* error) {
    HtmlSanitizer sanitizer(html, options);
    sanitizer.advance(QDeadlineTimer(QDeadlineTimer::Forever));
    if (sanitizer.error()) {
        if (error)
            *error = *sanitizer.error();
        return std::nullopt;
    }
    return sanitizer.result();
}

QByteArray HtmlSanitizer::withAttributesCapped(const QByteArray& html, int limit) {
    const char* text = html.constData();
    const qsizetype n = html.size();
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    QByteArray out;
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // To the next tag at once.
        const void* tag = std::memchr(text + i, '<', size_t(n - i));
        if (!tag)
            break;
        i = static_cast<const char*>(tag) - text;
        if (i + 1 >= n || !std::isalpha(static_cast<unsigned char>(text[i + 1])))
            continue;
        qsizetype j = i + 1;
        while (j < n && !isBlank(text[j]) && text[j] != '/' && text[j] != '>')
            ++j;
        int count = 0;
        qsizetype cut = -1;
        while (j < n) {
            while (j < n && (isBlank(text[j]) || text[j] == '/'))
                ++j;
            if (j >= n || text[j] == '>')
                break;
            const qsizetype attributeStart = j;
            ++j; // a name may start with '='
            while (j < n && !isBlank(text[j]) && text[j] != '/' && text[j] != '>' && text[j] != '=')
                ++j;
            qsizetype k = j;
            while (k < n && isBlank(text[k]))
                ++k;
            if (k < n && text[k] == '=') {
                j = k + 1;
                while (j < n && isBlank(text[j]))
                    ++j;
                if (j < n && (text[j] == '"' || text[j] == '\'')) {
                    const char* close =
                        static_cast<const char*>(std::memchr(text + j + 1, text[j], size_t(n - j - 1)));
                    j = close ? close - text + 1 : n;
                } else {
                    while (j < n && !isBlank(text[j]) && text[j] != '>')
                        ++j;
                }
            }
            if (++count == limit + 1)
                cut = attributeStart;
        }
        if (cut >= 0) {
            out.append(text + copiedUpTo, cut - copiedUpTo);
            copiedUpTo = j;
        }
        i = j - 1;
    }
    if (copiedUpTo == 0)
        return html;
    out.append(text + copiedUpTo, n - copiedUpTo);
    return out;
}

QString HtmlSanitizer::plainTextFallback(const QString& html) {
    return textFallback(html).html;
}

TextFallback HtmlSanitizer::textFallback(const QString& html, const QDeadlineTimer& deadline,
                                         qsizetype maxLength) {
    TextFallback result;
    QString& out = result.html;
    out.reserve(std::min(html.size(), maxLength));
    const QChar* const text = html.constData();
    const qsizetype n = html.size();
    // Once the text has kFallbackBreaksPerBlock line breaks, it goes in blocks ("<div>"s) of at most
    // that many each: Chromium lays out a block in a time that grows with the square of its forced
    // breaks. The block markup's room is kept within maxLength.
    bool inBlocks = false;
    qsizetype limit = maxLength;
    int breaksInBlock = 0;
    // Whether the last piece written was a line break (a run of block ends gives one).
    bool afterBreak = false;
    // Appends a piece that fits whole; false (the text cut) for one that does not.
    const auto append = [&](QStringView piece) {
        if (out.size() + piece.size() > limit) {
            result.cut = true;
            return false;
        }
        out += piece;
        afterBreak = false;
        return true;
    };
    const auto lineBreak = [&] {
        if (!append(u"<br>"))
            return false;
        afterBreak = true;
        if (++breaksInBlock < kFallbackBreaksPerBlock)
            return true;
        // The next line starts a block; a break at the end of a block adds no line of its own.
        const qsizetype markup = (inBlocks ? 0 : 5) + 11 + 6;
        if (out.size() + markup > maxLength) {
            result.cut = true;
            return false;
        }
        if (!inBlocks)
            out.prepend(u"<div>");
        inBlocks = true;
        out += u"</div><div>";
        limit = maxLength - 6;
        breaksInBlock = 0;
        return true;
    };
    int sinceClockCheck = 0;
    for (qsizetype i = 0; i < n;) {
        if (++sinceClockCheck == kPiecesPerClockCheck) {
            sinceClockCheck = 0;
            if (deadline.hasExpired()) {
                result.cut = true;
                break;
            }
        }
        const QChar c = text[i];
        if (c == u'<' && i + 1 < n &&
            (text[i + 1].isLetter() || text[i + 1] == u'/' || text[i + 1] == u'!' || text[i + 1] == u'?')) {
            qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0)
                end = n - 1;
            qsizetype nameEnd = i + 1;
            while (nameEnd < end && !text[nameEnd].isSpace() && text[nameEnd] != u'>' &&
                   (nameEnd == i + 1 || text[nameEnd] != u'/'))
                ++nameEnd;
            const FallbackTag tag = fallbackTag(QStringView(text + i + 1, nameEnd - i - 1));
            i = end + 1;
            if (tag.kind == FallbackTag::Hidden) {
                // Its content goes too, up to its end tag (to the end of the body without one).
                const qsizetype close = html.indexOf(u"</"_s + tag.name, i, Qt::CaseInsensitive);
                const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
                i = closeEnd < 0 ? n : closeEnd + 1;
            } else if (tag.kind == FallbackTag::Breaking && !afterBreak) {
                // One break for a run of block ends ("</div></div>").
                if (!lineBreak())
                    break;
            }
            continue;
        }
        if (c == u'&') {
            const qsizetype end = characterReferenceEnd(text, i, n);
            if (end > 0) {
                if (!append(QStringView(text + i, end - i)))
                    break;
                i = end;
                continue;
            }
            if (!append(u"&amp;"))
                break;
        } else if (c == u'<') {
            if (!append(u"&lt;"))
                break;
        } else if (c == u'>') {
            if (!append(u"&gt;"))
                break;
        } else if (c == u'\n') {
            if (!lineBreak())
                break;
        } else if (c != u'\r') {
            // A run of plain characters at once, cut where the length bound falls (looked at no
            // further than that).
            const qsizetype room = limit - out.size();
            const qsizetype stop = std::min(n, i + room + 1);
            qsizetype end = i + 1;
            while (end < stop && !isFallbackSpecial(text[end]))
                ++end;
            if (end - i > room) {
                qsizetype kept = room;
                if (kept > 0 && text[i + kept - 1].isHighSurrogate() && text[i + kept].isLowSurrogate())
                    --kept;
                out += QStringView(text + i, kept);
                afterBreak = afterBreak && kept == 0;
                result.cut = true;
                break;
            }
            out += QStringView(text + i, end - i);
            afterBreak = false;
            i = end;
            continue;
        }
        ++i;
    }
    if (inBlocks)
        out += u"</div>";
    return result;
}

} // namespace messagebody
