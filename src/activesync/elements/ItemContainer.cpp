#include "activesync/elements/ItemContainer.h"

#include "activesync/wbxml/Tags.h"

namespace ItemContainer {

namespace {
constexpr double kFirstVersionWithAirSyncBase = 12.0;

template <typename P> P& parserFor(std::shared_ptr<P>& slot, Parser& reader) {
    if (!slot)
        slot = std::make_shared<P>(&reader);
    return *slot;
}
} // namespace

bool sendsMailBodiesOnEmailPage(double protocolVersion) {
    return protocolVersion > 0 && protocolVersion < kFirstVersionWithAirSyncBase;
}

void dispatch(Parser& reader, qint64 containerTag, ItemParsers& holder, bool withDocLib,
              double protocolVersion) {
    const bool bodiesOnEmailPage = sendsMailBodiesOnEmailPage(protocolVersion);
    while (reader.nextTag(containerTag) != Parser::kEnd) {
        const qint64 tag = reader.tag();
        switch (Tags::pageOf(tag)) {
        case 2:
            if (bodiesOnEmailPage && EmailParser::isProtocol25BodyElement(tag))
                parserFor(holder.email, reader)
                    .parseProtocol25BodyElement(tag, parserFor(holder.airSync, reader));
            else
                parserFor(holder.email, reader).parseElement(tag);
            break;
        case 9:
            parserFor(holder.tasks, reader).parseElement(tag);
            break;
        case 17:
            parserFor(holder.airSync, reader).parseElement(tag);
            break;
        case 19:
            if (withDocLib)
                parserFor(holder.docLib, reader).parseElement(tag);
            else
                reader.skipTag();
            break;
        case 22:
            parserFor(holder.email2, reader).parseElement(tag);
            break;
        case 24: {
            auto rights = std::make_shared<RightsMgmtParser>(&reader);
            rights->parseElement(astag::RightsRightsManagementLicense);
            holder.rightsMgmtLic = rights->rightsMgmtLic;
            break;
        }
        default:
            // Calendar (4), contacts (1) and contacts2 (12) items are read once their parsers exist.
            reader.skipTag();
            break;
        }
    }
}

} // namespace ItemContainer
