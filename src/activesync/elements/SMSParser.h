// The Email-page fields of an SMS item, for a caller that reads SMS items itself (the item-container
// dispatch gives Email elements to EmailParser). One element per parseElement() call; a repeated
// element replaces the earlier value.
#pragma once

#include "activesync/elements/EmailParser.h"

class SMSParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString to;
    QString from;
    // The text as sent.
    QString dateReceived;
    QString internetCPID;
    std::optional<qint64> importance;
    std::optional<bool> read;
    std::shared_ptr<EmailFlagPaser> flag;
};
