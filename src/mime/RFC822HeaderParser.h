// Reads the content of one header field: the next lexical item (after the lexical rules of RFC 822),
// a parameter (name, "=", value) behind a separator, an item in angle brackets, and unstructured text
// with its RFC 2047 encoded-words decoded.
//
// The specials are the thirteen of RFC 822: ( ) < > @ , ; : \ " . [ ]. "/", "=", "?", "-" and "_"
// are ordinary atom characters, so a media type (text/plain), a parameter (charset=utf-8) and a
// whole encoded-word are single atoms; bytes 0x80-0xFF are atom bytes too.
//
// Item readings count the offset in bytes of the content's UTF-8 form; parseUnstructuredText counts
// it in UTF-16 units of the content. A parser serves either item readings or one unstructured
// reading, always from offset 0. Nothing throws: a missing closing bracket becomes a special item,
// undecodable bytes a null text with the item's type still set; parameter and bracketed readings
// fail by answering a null text with the offset put back, so the caller can try another reading.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class RFC822HeaderParser {
public:
    enum ItemType : quint64 {
        ItemTypeEnd = 0,           // end of content; the text is null
        ItemTypeAtom = 1,          // the atom
        ItemTypeQuotedString = 2,  // the text between the quotes, escapes removed
        ItemTypeDomainLiteral = 3, // the text between "[" and "]", escapes removed
        ItemTypeSpecial = 4,       // the single character
    };

    // The header's name (lower case, or "filename" for a parameter value) and its unfolded content.
    RFC822HeaderParser(QString name, QString content);

    const QString& name() const { return name_; }
    const QString& content() const { return content_; }
    quint64 nextItemOffset() const { return nextItemOffset_; }
    void setNextItemOffset(quint64 offset) { nextItemOffset_ = offset; }

    // The next item; the offset moves past it. Comments are skipped.
    QString parseItem(quint64* itemType);
    // A parameter behind `separator` (a special such as ";"; empty for none): its name, with its
    // value in `value`. An unquoted value is read as an RFC 2045 token, so it runs on across periods
    // ("name=report.pdf" gives "report.pdf"); "/", "?" and "=" are taken as well, since unquoted
    // boundaries often hold them. Null with the offset unchanged and `value` untouched on failure.
    QString parsePropertyItemWithSeparator(const QString& separator, QString* value);
    // The text between "<" and ">" with the whitespace and comments between its items dropped; null
    // with the offset unchanged when the content there is not such an item.
    QString parseBracketedItem();
    // The content from the offset (one leading space skipped) with its encoded-words decoded; null
    // at the end. The offset moves to the end. Decoding stops, keeping what was decoded, at the
    // first encoded-word it cannot read. Takes time linear in the content's length, however many
    // encoded-words it holds.
    QString parseUnstructuredText();

private:
    bool atEnd() const { return nextItemOffset_ >= static_cast<quint64>(bytes_.size()); }
    // Appends to an unquoted value the periods and atom runs that follow it directly.
    void extendValueAcrossPeriods(QString& value);

    QString name_;
    QString content_;
    QByteArray bytes_; // the content's UTF-8 form, up to its first NUL
    quint64 nextItemOffset_ = 0;
};
