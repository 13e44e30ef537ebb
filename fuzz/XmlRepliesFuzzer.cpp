// Feeds arbitrary bytes to the XML reader and to the EWS and REST reply classes. The first byte
// picks the reader; the rest is the reply. Any outcome but a clean result or a reported error is a
// finding.
#include "FuzzSupport.h"
#include "ews/responses/EWSGetFolderResponse.h"
#include "ews/responses/EWSSubscribeResponse.h"
#include "platform/xml/XmlDocument.h"
#include "rest/TovrinRestParser.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::startQuietly();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 4) {
    case 0:
        if (auto document = xml::Document::parse(reply)) {
            (void)document->stringValue(QStringLiteral("//*[@Id]/@Id"));
            for (const xml::Node& node : document->root().childElements())
                (void)node.stringValue();
        }
        break;
    case 1: {
        EWSGetFolderResponse response(QString::fromUtf8(reply));
        (void)response.parse(nullptr);
        break;
    }
    case 2: {
        EWSSubscribeResponse response(QString::fromUtf8(reply));
        (void)response.parse(nullptr);
        break;
    }
    default: {
        TovrinRestParser parser(reply);
        (void)parser.error();
        (void)TovrinRestParser::buildArrayFromData(reply);
        break;
    }
    }
    return 0;
}
