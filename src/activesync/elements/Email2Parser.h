#pragma once

#include "activesync/elements/ElementParser.h"

class Email2Parser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;
};
