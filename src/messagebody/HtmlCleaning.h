// The message body cleaner's rules for elements and attributes and its writing (HtmlSanitizer.h
// says what they keep), shared by the cleaner's pass over libxml2's parser events and by the tests'
// copy of its earlier walk over libxml2's tree, which the tests compare with it.
#pragma once

#include "messagebody/HtmlSanitizer.h"
#include "messagebody/StyleSanitizer.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <cstring>
#include <optional>
#include <utility>

namespace messagebody::cleaning {

enum class Action { Keep, Unwrap, Drop };

// What the writer needs to know of an element, by its name.
struct ElementKind {
    Action action = Action::Unwrap;
    bool isVoid = false;
    bool isStyle = false;
    bool isLink = false;
    bool isPicture = false;
};

// By the name as the parser gives it: in lower case, with its prefix ("o:p", which is unwrapped,
// as a browser, which does not know it, shows it).
ElementKind elementKind(const char* elementName);

// Appends bytes at the end of `out`: QByteArray's own appends all go through its insertion at any
// place, which costs several times as much, and the cleaner appends a few times for every element.
inline void appendBytes(QByteArray& out, const char* data, qsizetype size) {
    const qsizetype at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size_t(size));
}
inline void appendBytes(QByteArray& out, char c) {
    const qsizetype at = out.size();
    out.resize(at + 1);
    out.data()[at] = c;
}
template <size_t N> inline void appendBytes(QByteArray& out, const char (&literal)[N]) {
    appendBytes(out, literal, qsizetype(N - 1));
}
inline void appendBytes(QByteArray& out, const QByteArray& bytes) {
    appendBytes(out, bytes.constData(), bytes.size());
}

// Appends `text` (up to `end`, or NUL-terminated) with its markup characters escaped.
void appendEscaped(QByteArray& out, const char* text, const char* end, bool attribute);
void appendEscaped(QByteArray& out, const char* text, bool attribute);
// Appends an attribute's value (UTF-8, NUL-terminated) escaped as it reads into a QString: as it
// is, except that a byte order mark at its start goes.
void appendEscapedValue(QByteArray& out, const char* value);

// A link's address may be kept: anything but the schemes that run script or read local data.
bool isAllowedLinkUrl(const QString& url);
// Attributes kept on any kept element, with a plain value.
const QSet<QByteArray>& plainAttributes();

// The cleaned body as it is written: its markup, and what it gathers beside.
class BodyWriter {
public:
    explicit BodyWriter(SanitizerOptions options)
        : options_(options) {}

    QByteArray out;
    qsizetype remoteReferences = 0;

    // Writes one attribute of a kept element by the rules: `value()` reads its value (a QString) of
    // `valueBytes` bytes of UTF-8, `writeRaw()` appends it escaped from the parser's text; false when
    // the attribute goes (a style attribute of more than HtmlSanitizer::kMaxStyleAttributeBytes goes
    // unread).
    template <typename Value, typename WriteRaw>
    bool writeAttribute(const QByteArray& name, const ElementKind& kind, Value value, WriteRaw writeRaw,
                        qsizetype valueBytes);

    // A style element with its sheet cleaned, to `to` (nothing when no rule is left); `color` takes
    // the colour the sheet gives the body, `remote` its remote references. The cleaning calls
    // `checkpoint` between pieces of its work; when that answers false nothing is written.
    static void writeStyleSheet(const QByteArray& text, QByteArray& to, QString& color, qsizetype& remote,
                                const StyleCheckpoint& checkpoint = {});
    // The start of a style element's text that is read: at most HtmlSanitizer::kMaxStyleSheetBytes,
    // never ending inside a character.
    static QByteArrayView readStyleSheetText(const QByteArray& text);

    // The body's background colour as a browser computes it: its style attribute, else the last
    // style sheet's rule for the body, else its bgcolor attribute.
    static QString backgroundColor(const std::optional<QString>& style, const QString& sheetColor,
                                   const std::optional<QString>& bgcolor);

private:
    void writeName(const QByteArray& name);
    // A value read for a decision is written as read.
    void writeValue(const QString& value);
    // A repeated style attribute is cleaned once (mail repeats a few often).
    const std::pair<QString, qsizetype>& cleanedStyle(const QString& declarations);

    SanitizerOptions options_;
    QHash<QString, std::pair<QString, qsizetype>> cleanedStyles_;
};

// Whether an attribute's name is `literal` (comparing the lengths first, without a look for the
// literal's end).
template <size_t N> inline bool isName(const QByteArray& name, const char (&literal)[N]) {
    return name.size() == qsizetype(N - 1) && std::memcmp(name.constData(), literal, N - 1) == 0;
}

template <typename Value, typename WriteRaw>
bool BodyWriter::writeAttribute(const QByteArray& name, const ElementKind& kind, Value value,
                                WriteRaw writeRaw, qsizetype valueBytes) {
    if (isName(name, "style")) {
        if (valueBytes > HtmlSanitizer::kMaxStyleAttributeBytes)
            return false;
        const auto& [cleaned, remote] = cleanedStyle(value());
        remoteReferences += remote;
        if (cleaned.isEmpty())
            return false;
        writeName(name);
        writeValue(cleaned);
        return true;
    }
    // A kept address is written from the parser's text, as a plain value is: it is the text read for
    // the decision (writeRaw leaves out a byte order mark at its start, as the reading does).
    if (isName(name, "href")) {
        if (!kind.isLink || !isAllowedLinkUrl(value()))
            return false;
    } else if (isName(name, "src") || isName(name, "background")) {
        if (isName(name, "src") && !kind.isPicture)
            return false;
        const QString address = value();
        if (!isAllowedResourceUrl(address))
            return false;
        remoteReferences += isRemoteResourceUrl(address) ? 1 : 0;
    } else if (isName(name, "name")              ? !kind.isLink
               : isName(name, "contenteditable") ? options_.removeContentEditable
                                                 : !plainAttributes().contains(name)) {
        return false;
    }
    writeName(name);
    writeRaw();
    appendBytes(out, '"');
    return true;
}

} // namespace messagebody::cleaning
