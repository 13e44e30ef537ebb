#include "activesync/elements/DocLibParser.h"

void DocLibParser::parseElement(qint64) {
    skipTag();
}
