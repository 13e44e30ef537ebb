/*
 * Reads the reply to a Ping in one pass, storing each known child of the root in its field and
 * leaving absent ones at 0 or empty.
 */
#include "activesync/commands/PingResponse.h"

#include "activesync/wbxml/Tags.h"

PingResponse::PingResponse(QByteArray data)
    : Parser(std::move(data)) {}

void PingResponse::parse() {
    expectRoot(astag::PingPing);
    while (nextTag(astag::PingPing) != kEnd) {
        switch (tag()) {
        case astag::PingStatus:
            status_ = getIntValue();
            break;
        case astag::PingHeartbeatInterval:
            heartBeatInterval_ = getIntValue();
            break;
        case astag::PingFolders:
            // Reads on to the end of Folders, so the outer loop resumes with the next child of
            // Ping.
            while (nextTag(astag::PingFolders) != kEnd) {
                if (tag() == astag::PingFolder)
                    folders_.append(getStringValue());
                else
                    skipTag();
            }
            break;
        case astag::PingMaxFolders:
            maxFolders_ = getIntValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}
