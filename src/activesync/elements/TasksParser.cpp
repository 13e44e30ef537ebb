#include "activesync/elements/TasksParser.h"

void TasksParser::parseElement(qint64) {
    skipTag();
}
