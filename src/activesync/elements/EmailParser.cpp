#include "activesync/elements/EmailParser.h"

void EmailParser::parseElement(qint64) {
    skipTag();
}
