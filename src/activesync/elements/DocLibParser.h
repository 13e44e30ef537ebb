#pragma once

#include "activesync/elements/ElementParser.h"

class DocLibParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;
};
