#pragma once

#include "activesync/elements/ElementParser.h"

class AirSyncParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;
};
