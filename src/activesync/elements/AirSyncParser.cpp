#include "activesync/elements/AirSyncParser.h"

void AirSyncParser::parseElement(qint64) {
    skipTag();
}
