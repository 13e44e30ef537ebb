// The WBXML pull reader and the base class of every ActiveSync response class.
//
// A response class overrides parse() and walks the document with nextTag(), tag(), skipTag() and
// the value getters. Reading one element's children:
//
//     while (nextTag(parentTag) != Parser::kEnd) {
//         switch (tag()) { case astag::X: value = getStringValue(); break; default: skipTag(); }
//     }
//
// Every malformed input ends in ParserException, never in a read past the end: truncated documents,
// unknown pages or tokens, tokens this format does not use (attributes, string-table references,
// entities, extensions, processing instructions), strings without their terminator, opaque lengths
// beyond the bytes left, nesting deeper than kMaxDepth, integers beyond 64 bits. Ends of elements
// are matched by depth, with the page: an element nested in the one being read never ends it early.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <array>
#include <optional>
#include <utility>

namespace fnd {
class DateFormatter;
}

// A text value of a reply, kept as its bytes in the reply and made into a QString only when read
// (toString(), or the conversion to QString): a value that is read once into the store, if at all
// (a mail's body, which can be the largest value of an item by far), costs no string of its own
// while the reply's objects are made. It reads as Parser::getStringValue() reads the same value:
// null for text that is not valid UTF-8 and for opaque content, "" for an element without content.
// A text in the reply shares the reply's bytes (they stay alive while it does, without a copy); one
// made from a QString holds that string. A text in the reply is decoded anew on every read: nothing
// is cached, so a const text is safe to read from several threads; read it once and keep the string.
class ReplyText {
public:
    ReplyText() = default;
    ReplyText(QString text) // implicit: a text is set as a QString is
        : text_(std::move(text)) {}

    QString toString() const;
    operator QString() const { return toString(); }
    bool isNull() const;
    bool isEmpty() const;
    friend bool operator==(const ReplyText& text, const QString& other) { return text.toString() == other; }

private:
    friend class Parser;
    // `length` bytes at `bytes`, inside `reply`.
    ReplyText(const QByteArray& reply, const char* bytes, qsizetype length)
        : reply_(reply)
        , bytes_(bytes)
        , length_(length) {}
    QString text_;     // when made from a QString
    QByteArray reply_; // the reply's bytes while the text is still in them, else null
    const char* bytes_ = nullptr;
    qsizetype length_ = 0;
};

class Parser {
public:
    // Event kinds.
    enum EventType : qint64 { EndDocument = 1, StartTag = 2, EndTagEvent = 3, Text = 4 };
    // What nextTag() returns when the element being read has ended.
    static constexpr qint64 kEnd = 3;
    static constexpr qint64 kMaxDepth = 256;

    // Reads the header at once (throws ParserException when it is cut off).
    explicit Parser(QByteArray data);
    virtual ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Reads the whole reply; the base does nothing.
    virtual void parse();

    // The next start tag (page * 64 + token) among the descendants of the open element `parentTag`
    // (0: the document), or kEnd once that element (or the document) has ended.
    qint64 nextTag(qint64 parentTag) {
        if (readStartTag())
            return tag_;
        return nextTagTokenByToken(parentTag);
    }
    // The last start tag nextTag() returned.
    qint64 tag() const { return tag_; }
    // Right after nextTag() returned a start tag: that element has no content.
    bool noContent() const { return noContent_; }
    // Right after nextTag() returned a start tag: reads past the end of that element.
    void skipTag();

    // Value getters, each called right after nextTag() returned the element's start tag; each
    // consumes the element. An element without content gives "" / 0.
    // Null for opaque content or text that is not valid UTF-8.
    QString getStringValue();
    qint64 getIntValue();
    std::optional<qint64> getNumberValue();
    bool getBoolValue();
    std::optional<bool> getBoolNumberValue();
    double getDoubleValue();
    std::optional<double> getDoubleNumberValue();
    // The same text as getStringValue(), left in the reply until it is read (ReplyText).
    ReplyText getTextValue();
    // Null when the text is not Base64.
    QByteArray getDataValueFromBase64String();
    // The opaque content (an inline string gives its UTF-8 bytes).
    QByteArray getDataValueFromBytes();
    // The same bytes without a copy: valid until the next value is read.
    QByteArrayView getDataValueView();
    // A value the protocol sends as Base64 text, as that text: opaque content (some encoders send
    // such values as the decoded bytes) gives the Base64 text of its bytes.
    QString getBase64TextValue();
    std::optional<fnd::Date> getDateValue();
    std::optional<fnd::Date> getCalendarStyleDateValue();
    std::optional<fnd::Date> getValueDateWithFormater(const fnd::DateFormatter& formatter);
    // The identifier of a meeting in a Base64 GlobalObjId value.
    QString getUIdFromGlobalObjId();

    // UTF-8, else Windows-1252, else the bytes 01 to 7F alone.
    static QString stringWithBytes(const char* bytes, qsizetype length);
    // A document of the header alone, for replies made from values that are never read.
    static QByteArray emptyDocument() { return QByteArray("\x03\x01\x6a\x00", 4); }

    qint64 depth() const { return depth_; }
    qint64 eventType() const { return type_; }

protected:
    // For parse(): logs "Parser - expected %d, read %ld" and throws ParserException.
    [[noreturn]] void failExpectedRoot(qint64 expected) const;
    // For parse(): reads the first tag and checks it is `expected`.
    void expectRoot(qint64 expected);

private:
    static constexpr qint64 Opaque = 5; // internal event: opaque content
    static constexpr char kSwitchPage = 0x00;
    static constexpr qint64 kPages = 26; // the pages of the tag tables (Tags::kPageCount)
    // A value as read, its bytes still in the reply: an element without content, an inline string
    // or opaque data.
    struct Value {
        enum Kind { Empty, Text, OpaqueData } kind = Empty;
        const char* bytes = nullptr;
        qsizetype length = 0;
    };
    // Whether step() notes where an inline string or opaque data lies (value_) or passes over it.
    enum class Content { Skip, Keep };
    void step(Content content);
    // The common case of nextTag(), inline in its callers: a start tag with a name comes next,
    // perhaps after a page switch. False when anything else comes (the page switch, if any, read).
    bool readStartTag() {
        if (noContent_ || size_ - pos_ < 1)
            return false;
        if (bytes_[pos_] == kSwitchPage) {
            if (size_ - pos_ < 3)
                return false;
            page_ = static_cast<unsigned char>(bytes_[pos_ + 1]);
            pageTokens_ = page_ < kPages ? knownTokens_[page_] : 0; // pages beyond the tables: none
            pos_ += 2;
        }
        const unsigned byte = static_cast<unsigned char>(bytes_[pos_]);
        const unsigned token = byte & 0x3F;
        // Tokens 0 to 4 are global ones in every page: their bits are never set.
        if ((byte & 0x80) || !((pageTokens_ >> token) & 1) || depth_ >= kMaxDepth)
            return false;
        ++pos_;
        type_ = StartTag;
        noContent_ = !(byte & 0x40);
        tag_ = page_ * 64 + token;
        stack_[static_cast<size_t>(depth_++)] = static_cast<quint16>(tag_);
        return true;
    }
    qint64 nextTagTokenByToken(qint64 parentTag);
    int readByte() { return pos_ < size_ ? static_cast<unsigned char>(bytes_[pos_++]) : -1; } // -1 at the end
    quint32 readMultiByteInteger();
    [[noreturn]] Q_DECL_COLD_FUNCTION void failEndOfStream() const;
    // A global token this format does not use, one outside any element, or a tag without a name.
    [[noreturn]] Q_DECL_COLD_FUNCTION void failToken(unsigned byte) const;
    [[noreturn]] Q_DECL_COLD_FUNCTION void failTooDeep() const;
    [[noreturn]] Q_DECL_COLD_FUNCTION void failNoValueEnd(const char* what) const;
    void readInlineString(Content content);
    // Reads the value of the element whose start tag was just read, and its end.
    Value readValue(const char* what);
    bool readSimpleValue(Value& value);
    bool readInlineText(const char*& text, qsizetype& length);
    Value readValueTokenByToken(const char* what);
    // The text of an inline string (strict UTF-8: null when it is not); short ASCII texts seen
    // recently are shared.
    QString textOf(const char* bytes, qsizetype length);
    struct RecentText;
    // A short text not in its slot `recent`, made (and kept there, if the slot's text allows).
    QString newText(RecentText& recent, const char* bytes, qsizetype length);
    // The text of `length` bytes (strict UTF-8: null when it is not), cut from the current text block
    // when it is short, else in a string of its own.
    QString makeText(const char* bytes, qsizetype length);
    // A value's text: "" without content, null for opaque data.
    QString textOf(const Value& value);
    // The text of an inline string's bytes, left in the reply (made at once when the reply's bytes
    // are not its own, as QByteArray::fromRawData's are: they may not outlive the reader).
    ReplyText textInReply(const char* bytes, qsizetype length) const;
    template <typename ParseText, typename ParseLatin1>
    std::optional<fnd::Date> readDate(ParseText parseText, ParseLatin1 parseLatin1);

    QByteArray data_;
    const char* bytes_ = nullptr;
    qsizetype size_ = 0;
    qsizetype pos_ = 0;

    qint64 page_ = 0;
    const quint64* knownTokens_ = nullptr; // per page, bit t set when token t has a name
    quint64 pageTokens_ = 0;               // those of the current page
    qint64 depth_ = 0;
    std::array<quint16, kMaxDepth> stack_; // the full tag of each open element, depth_ of them
    qint64 tag_ = 0;
    qint64 type_ = 0;
    bool noContent_ = false;
    bool ownsBytes_ = false; // data_ holds bytes of its own (not QByteArray::fromRawData's)
    Value value_;            // what step() last kept
    QByteArray valueUtf8_;   // for getDataValueView(): a text value as UTF-8
    // Short texts repeat through a reply (message and content classes, code pages, the account's
    // own address and name, categories, attachment names, in any script): one made is kept in a
    // slot, by a hash of its bytes, and shared rather than made again. A new text takes the slot unless the
    // slot's text was shared since it came (that one keeps it, once: texts seen once, as each item's id and
    // subject, pass it by).
    static constexpr qsizetype kMaxSharedTextLength = 64;
    struct RecentText {
        QString text;
        const char* bytes = nullptr; // where in the reply it was read
        qsizetype length = 0;        // its bytes' length (UTF-8; its UTF-16 may be shorter)
        bool used = false;           // shared since it was made, or since it last kept its slot
    };
    std::array<RecentText, 128> recentTexts_;
    // Texts of up to kMaxBlockTextLength bytes (names, addresses, subjects, ids) are cut from blocks
    // that several texts share, one allocation for a few texts rather than one each: each text is a
    // QString of the block (its UTF-16 followed by a NUL, as any QString), holding a reference to it,
    // so a block lives while any text cut from it does. The reader holds one too while it cuts texts
    // from the block, so that no text grows in place into the room left (a text changed while its
    // block is shared is copied first, as any shared QString is).
    static constexpr qsizetype kMaxBlockTextLength = 120;
    class TextBlock {
    public:
        TextBlock() = default;
        ~TextBlock() { release(); }
        TextBlock(const TextBlock&) = delete;
        TextBlock& operator=(const TextBlock&) = delete;
        // Room for `units` UTF-16 units and a NUL, in a new block when this one has not.
        char16_t* room(qsizetype units) {
            if (end_ - next_ <= units)
                renew();
            return next_;
        }
        // The `units` units just written at room()'s place, as a text of the block.
        QString cut(qsizetype units);

    private:
        // Below the allocator's 1 KiB with the block's header (larger requests take its slower path).
        static constexpr qsizetype kUnits = 480;
        // Each text takes at least two units (a NUL after it); the reader's own besides.
        static constexpr int kReferences = kUnits / 2 + 1;
        void renew();
        void release();
        QTypedArrayData<char16_t>* header_ = nullptr;
        char16_t* next_ = nullptr;
        char16_t* end_ = nullptr;
        int texts_ = 0; // cut from the block so far
    };
    TextBlock textBlock_;
};
