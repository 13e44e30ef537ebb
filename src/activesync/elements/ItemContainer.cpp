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

// The parsers of the three pages every mail item carries, made in one allocation: the holder's
// pointers share the block, which lives while any of them does. The nested elements nearly every
// mail carries, its body and its follow-up flag, go into a second block shared the same way: the
// page parsers hold pointers to them, which into their own block would keep it alive for ever.
// (Each kept below 1 KiB: larger requests take the allocator's slower path.)
struct MailItemParsers {
    MailItemParsers() {} // not value-initialised: each parser is made when its page first appears
    std::optional<EmailParser> email;
    std::optional<AirSyncParser> airSync;
    std::optional<Email2Parser> email2;
};
struct MailItemNested {
    MailItemNested() {}
    std::optional<AirSyncBodyParser> body;
    std::optional<EmailFlagPaser> flag;
};

class MailItem {
public:
    explicit MailItem(Parser& reader)
        : reader_(reader) {}

    // The parser in `slot`, made in the block when the slot is empty.
    template <typename P> P& parserFor(std::shared_ptr<P>& slot, std::optional<P> MailItemParsers::*member) {
        if (!slot) {
            if (!block_ || (block_.get()->*member))
                block_ = std::make_shared<MailItemParsers>();
            P& parser = (block_.get()->*member).emplace(&reader_);
            slot = std::shared_ptr<P>(block_, &parser);
        }
        return *slot;
    }

    // The nested element `tag` (its start tag just read) read into a parser made in the nested
    // block and set into `slot`, replacing an earlier one, as the page parser's own reading does.
    template <typename P>
    void readNested(std::shared_ptr<P>& slot, std::optional<P> MailItemNested::*member, qint64 tag) {
        if (!nested_ || (nested_.get()->*member))
            nested_ = std::make_shared<MailItemNested>();
        P& parser = (nested_.get()->*member).emplace(&reader_);
        slot = std::shared_ptr<P>(nested_, &parser);
        parser.parseElement(tag);
    }

private:
    Parser& reader_;
    std::shared_ptr<MailItemParsers> block_;
    std::shared_ptr<MailItemNested> nested_;
};
} // namespace

bool sendsBodiesOnItemPages(double protocolVersion) {
    return protocolVersion > 0 && protocolVersion < kFirstVersionWithAirSyncBase;
}

void dispatch(Parser& reader, qint64 containerTag, ItemParsers& holder, bool withDocLib,
              double protocolVersion) {
    const bool bodiesOnItemPages = sendsBodiesOnItemPages(protocolVersion);
    MailItem mail(reader);
    while (reader.nextTag(containerTag) != Parser::kEnd) {
        const qint64 tag = reader.tag();
        switch (Tags::pageOf(tag)) {
        case 1:
            parserFor(holder.contacts, reader).parseElement(tag);
            break;
        case 12:
            parserFor(holder.contacts2, reader).parseElement(tag);
            break;
        case 2:
            if (bodiesOnItemPages && EmailParser::isProtocol25BodyElement(tag)) {
                mail.parserFor(holder.email, &MailItemParsers::email)
                    .parseProtocol25BodyElement(tag,
                                                mail.parserFor(holder.airSync, &MailItemParsers::airSync));
            } else if (tag == astag::EmailFlag) {
                EmailParser& email = mail.parserFor(holder.email, &MailItemParsers::email);
                mail.readNested(email.flag, &MailItemNested::flag, tag);
            } else {
                mail.parserFor(holder.email, &MailItemParsers::email).parseElement(tag);
            }
            break;
        case 4: {
            EasCalendarParser& calendar = parserFor(holder.calendar, reader);
            calendar.readsProtocol25Bodies = bodiesOnItemPages;
            if (bodiesOnItemPages && EasCalendarParser::isProtocol25BodyElement(tag))
                calendar.parseProtocol25BodyElement(
                    tag, mail.parserFor(holder.airSync, &MailItemParsers::airSync));
            else
                calendar.parseElement(tag);
            break;
        }
        case 9:
            parserFor(holder.tasks, reader).parseElement(tag);
            break;
        case 17: {
            AirSyncParser& airSync = mail.parserFor(holder.airSync, &MailItemParsers::airSync);
            if (tag == astag::BaseBody)
                mail.readNested(airSync.body, &MailItemNested::body, tag);
            else
                airSync.parseElement(tag);
            break;
        }
        case 19:
            if (withDocLib)
                parserFor(holder.docLib, reader).parseElement(tag);
            else
                reader.skipTag();
            break;
        case 22:
            mail.parserFor(holder.email2, &MailItemParsers::email2).parseElement(tag);
            break;
        case 24: {
            auto rights = std::make_shared<RightsMgmtParser>(&reader);
            rights->parseElement(astag::RightsRightsManagementLicense);
            holder.rightsMgmtLic = rights->rightsMgmtLic;
            break;
        }
        default:
            // Elements of other pages are skipped.
            reader.skipTag();
            break;
        }
    }
}

} // namespace ItemContainer
