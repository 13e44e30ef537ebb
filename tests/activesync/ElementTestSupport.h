// Helpers of the element-parser tests: replies written as readable XML fixtures, encoded by
// libwbxml2 and read item by item through the item-container dispatch.
#pragma once

#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/elements/ItemContainer.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Parser.h"
#include "activesync/wbxml/Tags.h"

#include <QtCore/QDateTime>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace elementtests {

// The fixture tests/data/activesync/elements/<name> encoded by libwbxml2.
inline QByteArray encodedFixture(const QString& name) {
    const QString xml = testsupport::readFixture(QStringLiteral("activesync/elements/") + name);
    EXPECT_FALSE(xml.isEmpty()) << name.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << "libwbxml2 cannot encode " << name.toStdString();
    return wbxml.value_or(QByteArray());
}

// Readable XML (any root) encoded by libwbxml2.
inline QByteArray encodedXml(const QString& xml) {
    const QString document =
        QStringLiteral(
            "<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
            "\"http://www.microsoft.com/\">") +
        xml;
    const auto wbxml = testsupport::xmlToWbxml(document);
    EXPECT_TRUE(wbxml) << "libwbxml2 cannot encode " << xml.toStdString();
    return wbxml.value_or(QByteArray());
}

// Every ApplicationData of the reply, each read through the dispatch into its own holder, as a
// session of `protocolVersion` reads it (0: not given). The reader is gone when this returns: the
// parsers must not need it afterwards.
inline std::vector<SyncApplicationData> readItems(const QByteArray& wbxml, double protocolVersion = 0) {
    Parser reader(wbxml);
    std::vector<SyncApplicationData> items;
    while (reader.nextTag(0) != Parser::kEnd) {
        if (reader.tag() == astag::SyncApplicationData) {
            items.emplace_back();
            ItemContainer::dispatch(reader, astag::SyncApplicationData, items.back(), true, protocolVersion);
        }
    }
    return items;
}

// Walks the reply to the first start tag `tag`, calls `read` there, and returns the tags read after
// it up to the end of the document (to show that `read` consumed exactly that element).
inline std::vector<qint64> readAt(const QByteArray& wbxml, qint64 tag,
                                  const std::function<void(Parser&)>& read) {
    Parser reader(wbxml);
    bool found = false;
    std::vector<qint64> after;
    while (reader.nextTag(0) != Parser::kEnd) {
        if (found) {
            after.push_back(reader.tag());
        } else if (reader.tag() == tag) {
            found = true;
            read(reader);
        }
    }
    EXPECT_TRUE(found) << Tags::stringForTag(tag).toStdString();
    return after;
}

// Hand-written WBXML: the header 03 01 6A 00 followed by the given bytes.
inline QByteArray wbxml(std::initializer_list<int> body) {
    QByteArray out("\x03\x01\x6A\x00", 4);
    for (int b : body)
        out.append(static_cast<char>(b));
    return out;
}

// An instant written as the text-date format writes it.
inline std::optional<fnd::Date> utc(const char* text) {
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    EXPECT_TRUE(dt.isValid()) << text;
    return fnd::Date::fromMSecsSinceEpoch(dt.toMSecsSinceEpoch());
}

// Every way of cutting the reply short or changing one of its bytes ends in a finished read or in
// ParserException, never in anything else.
inline void expectRobustAgainstDamage(const QByteArray& wbxml, double protocolVersion = 0) {
    for (qsizetype length = 0; length < wbxml.size(); ++length) {
        try {
            readItems(wbxml.left(length), protocolVersion);
        } catch (const ParserException&) {
        }
    }
    const int replacements[] = {0x00, 0x01, 0x03, 0x41, 0x7F, 0xC3, 0xFF};
    for (qsizetype i = 4; i < wbxml.size(); ++i) {
        for (int value : replacements) {
            QByteArray damaged = wbxml;
            damaged[i] = static_cast<char>(value);
            try {
                readItems(damaged, protocolVersion);
            } catch (const ParserException&) {
            }
        }
    }
}

} // namespace elementtests
