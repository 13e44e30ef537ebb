#include "activesync/elements/Email2Parser.h"

void Email2Parser::parseElement(qint64) {
    skipTag();
}
