#include "activesync/commands/SendMailResponse.h"

#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"

SendMailResponse::SendMailResponse(QByteArray data)
    : Parser(std::move(data)) {}

void SendMailResponse::parse() {
    const qint64 root = nextTag(0);
    if (root != astag::ComposeSendMail && root != astag::ComposeSmartForward &&
        root != astag::ComposeSmartReply) {
        TVN_LOG(TVNLOG_ERROR, u"Parser - expected %d or %d or %d, read %ld instead",
                static_cast<int>(astag::ComposeSendMail), static_cast<int>(astag::ComposeSmartForward),
                static_cast<int>(astag::ComposeSmartReply), static_cast<long>(tag()));
        throw ParserException();
    }
    while (nextTag(root) != kEnd) {
        if (tag() == astag::ComposeStatus)
            status_ = getIntValue();
        else
            skipTag();
    }
}
