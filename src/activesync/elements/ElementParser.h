// The base of every element parser: a small object that reads the elements of one code page (or of
// one compound element) from a WBXML reader and keeps what it read in typed properties.
//
// Two shapes: code-page parsers get parseElement() once per element of their page inside an item
// container and accumulate properties; compound-element parsers get parseElement() with their own
// tag once its start tag has been read and read all its children, up to its end.
//
// Properties that the reply does not carry stay nil: a null QString or QByteArray, an empty
// std::optional, a null pointer.
//
// The reader is not owned; an element parser reads from it only inside parseElement(), and its
// properties stay readable after the reader is gone.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <optional>

class ElementParser {
public:
    explicit ElementParser(Parser* reader = nullptr)
        : reader_(reader) {}
    virtual ~ElementParser() = default;
    ElementParser(const ElementParser&) = delete;
    ElementParser& operator=(const ElementParser&) = delete;

    // Reads the element whose start tag `tag` was just read; the base does nothing.
    virtual void parseElement(qint64 tag);
    // Gives `other` this parser's reader.
    void copyParser(ElementParser& other) const { other.reader_ = reader_; }
    Parser* reader() const { return reader_; }

    // The next start tag inside the element `tag`, or Parser::kEnd at its end; also stored in
    // *returnTag. With no place for the result, reads nothing and returns 0.
    qint64 nextTagReturnTag(qint64 tag, qint64* returnTag) {
        if (!returnTag)
            return 0;
        *returnTag = checkedReader().nextTag(tag);
        return *returnTag;
    }
    bool currentTagHasContent() const { return !checkedReader().noContent(); }
    void skipTag() { checkedReader().skipTag(); }

    // Value readers: the value of the element whose start tag was just read, including its end.
    QString getStringValue() { return checkedReader().getStringValue(); }
    QString getStringValueWithNewlinesRemoved();
    ReplyText getTextValue() { return checkedReader().getTextValue(); }
    qint64 getIntValue() { return checkedReader().getIntValue(); }
    std::optional<qint64> getNumberValue() { return checkedReader().getNumberValue(); }
    bool getBoolValue() { return checkedReader().getBoolValue(); }
    std::optional<bool> getBoolNumberValue() { return checkedReader().getBoolNumberValue(); }
    double getDoubleValue() { return checkedReader().getDoubleValue(); }
    std::optional<double> getDoubleNumberValue() { return checkedReader().getDoubleNumberValue(); }
    QByteArray getDataValueFromBytes() { return checkedReader().getDataValueFromBytes(); }
    QByteArrayView getDataValueView() { return checkedReader().getDataValueView(); }
    QByteArray getDataValueFromBase64String() { return checkedReader().getDataValueFromBase64String(); }
    std::optional<fnd::Date> getDateValue() { return checkedReader().getDateValue(); }
    std::optional<fnd::Date> getCalendarStyleDateValue() {
        return checkedReader().getCalendarStyleDateValue();
    }
    QString getUIdFromGlobalObjId() { return checkedReader().getUIdFromGlobalObjId(); }

    // Makes a nested parser bound to this parser's reader and lets it read the element `tag`.
    template <typename Nested> std::shared_ptr<Nested> parseNested(qint64 tag) {
        auto nested = std::make_shared<Nested>(reader_);
        nested->parseElement(tag);
        return nested;
    }

private:
    Parser& checkedReader() const {
        if (!reader_) [[unlikely]]
            failWithoutReader();
        return *reader_;
    }
    [[noreturn]] static void failWithoutReader();
    Parser* reader_;
};
