// The DocumentLibrary page (19): the properties of a document-library item (Sync items and
// document-library search results). One element per parseElement() call; a repeated element
// replaces the earlier value. The two dates are the text as sent.
#pragma once

#include "activesync/elements/ElementParser.h"

class DocLibParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString linkId;
    QString displayName;
    QString creationDate;
    QString lastModifiedDate;
    // The document's MIME type.
    QString contentType;
    std::optional<qint64> isFolder;
    std::optional<qint64> isHidden;
    std::optional<qint64> contentLength;
};
