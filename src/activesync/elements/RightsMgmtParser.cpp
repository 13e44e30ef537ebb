#include "activesync/elements/RightsMgmtParser.h"

void RightsMgmtLic::parseElement(qint64) {
    skipTag();
}

void RightsMgmtParser::parseElement(qint64) {
    skipTag();
}
