#include "activesync/elements/SMSParser.h"

#include "activesync/elements/ElementParserSupport.h"
#include "activesync/wbxml/Tags.h"

void SMSParser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::EmailDateReceived:
        dateReceived = getStringValue();
        break;
    case astag::EmailImportance:
        importance = getNumberValue();
        break;
    case astag::EmailRead:
        read = getBoolNumberValue();
        break;
    case astag::EmailTo:
        to = getStringValue();
        break;
    case astag::EmailFrom:
        from = getStringValue();
        break;
    case astag::EmailInternetCPID:
        internetCPID = getStringValue();
        break;
    case astag::EmailFlag:
        ElementParserSupport::setAndFill(*this, flag, tag);
        break;
    default:
        skipTag();
        break;
    }
}
