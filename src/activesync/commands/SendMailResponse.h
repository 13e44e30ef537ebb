// The WBXML reply of the SendMail, SmartForward and SmartReply commands. An empty reply body means
// success and is not read at all; a body carries the status of a failed send.
#pragma once

#include "activesync/wbxml/Parser.h"

class SendMailResponse : public Parser {
public:
    explicit SendMailResponse(QByteArray data);

    // Throws ParserException for a root other than SendMail, SmartForward or SmartReply and for
    // malformed input.
    void parse() override;

    // The ComposeMail Status; 0 until one is read.
    qint64 status() const { return status_; }

private:
    qint64 status_ = 0;
};
