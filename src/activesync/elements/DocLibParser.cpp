/*
 * Copies one document-library element per call into the field for its tag, leaving the reader past
 * that element.
 */
#include "activesync/elements/DocLibParser.h"

#include "activesync/wbxml/Tags.h"

void DocLibParser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::DocsLinkId:
        linkId = getStringValue();
        break;
    case astag::DocsDisplayName:
        displayName = getStringValue();
        break;
    // Kept as a number, not a bool, so 0 and absent (nil) remain distinct; isHidden works the same
    // way.
    case astag::DocsIsFolder:
        isFolder = getNumberValue();
        break;
    case astag::DocsCreationDate:
        creationDate = getStringValue();
        break;
    case astag::DocsLastModifiedDate:
        lastModifiedDate = getStringValue();
        break;
    case astag::DocsIsHidden:
        isHidden = getNumberValue();
        break;
    case astag::DocsContentLength:
        contentLength = getNumberValue();
        break;
    case astag::DocsContentType:
        contentType = getStringValue();
        break;
    // Consumes unknown elements so that the next read starts at a sibling.
    default:
        skipTag();
        break;
    }
}
