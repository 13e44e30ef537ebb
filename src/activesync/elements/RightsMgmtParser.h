#pragma once

#include "activesync/elements/ElementParser.h"

class RightsMgmtLic : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;
};

class RightsMgmtParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;
    std::shared_ptr<RightsMgmtLic> rightsMgmtLic;
};
