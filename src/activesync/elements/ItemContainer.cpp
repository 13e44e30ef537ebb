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

// The parsers of the pages every mail item carries and of the nested elements nearly every mail has
// (its body and its follow-up flag) are made in two allocations of the item, not one each. The
// first holds the Email and AirSyncBase parsers: the holder's own block when it has one
// (makeSyncApplicationData; its slots then point into it without owning it), else a block of their
// own. The second holds the body, the flag and the Email2 parser; the page parsers' pointers to the
// body and the flag own it, as the holder's to the Email2 parser does, which no pointer into the
// first block could (it would keep its own block alive for ever), and nothing in it points back.
// (Each block is kept below 1 KiB: larger requests take the allocator's slower path.)
struct MailPages {
    MailPages() {} // not value-initialised: each parser is made when its page first appears
    std::optional<EmailParser> email;
    std::optional<AirSyncParser> airSync;
};

namespace {
struct MailItemNested {
    MailItemNested() {}
    std::optional<Email2Parser> email2;
    std::optional<AirSyncBodyParser> body;
    std::optional<EmailFlagPaser> flag;
};

// A holder and the parsers of its Email and AirSyncBase pages.
struct SyncItemBlock {
    SyncApplicationData holder;
    MailPages pages;
};

// With a shared pointer's counts, below the allocator's 1 KiB.
static_assert(sizeof(SyncItemBlock) <= 960 && sizeof(MailPages) <= 960 && sizeof(MailItemNested) <= 960);

class MailItem {
public:
    MailItem(Parser& reader, ItemParsers& holder)
        : reader_(reader)
        , holder_(holder) {}

    // The parser in `slot`, made in the holder's block (else in a block of pages of its own) when the
    // slot is empty.
    template <typename P> P& parserFor(ItemParserSlot<P>& slot, std::optional<P> MailPages::*member) {
        if (!slot) {
            MailPages* pages = holder_.block.mailPages;
            if (pages && !(pages->*member)) {
                slot.setInBlock(&(pages->*member).emplace(&reader_), &holder_.block.self);
            } else {
                if (!pages_ || (pages_.get()->*member))
                    pages_ = std::make_shared<MailPages>();
                P& parser = (pages_.get()->*member).emplace(&reader_);
                slot = std::shared_ptr<P>(pages_, &parser);
            }
        }
        return *slot;
    }

    // The parser in `slot`, made in the nested block when the slot is empty.
    template <typename P> P& parserFor(std::shared_ptr<P>& slot, std::optional<P> MailItemNested::*member) {
        if (!slot)
            slot = makeNested(member);
        return *slot;
    }

    // The nested element `tag` (its start tag just read) read into a parser made in the nested
    // block and set into `slot`, replacing an earlier one, as the page parser's own reading does.
    template <typename P>
    void readNested(std::shared_ptr<P>& slot, std::optional<P> MailItemNested::*member, qint64 tag) {
        slot = makeNested(member);
        slot->parseElement(tag);
    }

private:
    template <typename P> std::shared_ptr<P> makeNested(std::optional<P> MailItemNested::*member) {
        if (!nested_ || (nested_.get()->*member))
            nested_ = std::make_shared<MailItemNested>();
        P& parser = (nested_.get()->*member).emplace(&reader_);
        return std::shared_ptr<P>(nested_, &parser);
    }

    Parser& reader_;
    ItemParsers& holder_;
    std::shared_ptr<MailPages> pages_;
    std::shared_ptr<MailItemNested> nested_;
};
} // namespace

std::shared_ptr<SyncApplicationData> makeSyncApplicationData() {
    auto block = std::make_shared<SyncItemBlock>();
    block->holder.block.self = block;
    block->holder.block.mailPages = &block->pages;
    return std::shared_ptr<SyncApplicationData>(block, &block->holder);
}

bool sendsBodiesOnItemPages(double protocolVersion) {
    return protocolVersion > 0 && protocolVersion < kFirstVersionWithAirSyncBase;
}

void dispatch(Parser& reader, qint64 containerTag, ItemParsers& holder, bool withDocLib,
              double protocolVersion) {
    const bool bodiesOnItemPages = sendsBodiesOnItemPages(protocolVersion);
    MailItem mail(reader, holder);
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
                mail.parserFor(holder.email, &MailPages::email)
                    .parseProtocol25BodyElement(tag, mail.parserFor(holder.airSync, &MailPages::airSync));
            } else if (tag == astag::EmailFlag) {
                EmailParser& email = mail.parserFor(holder.email, &MailPages::email);
                mail.readNested(email.flag, &MailItemNested::flag, tag);
            } else {
                mail.parserFor(holder.email, &MailPages::email).parseElement(tag);
            }
            break;
        case 4: {
            EasCalendarParser& calendar = parserFor(holder.calendar, reader);
            calendar.readsProtocol25Bodies = bodiesOnItemPages;
            if (bodiesOnItemPages && EasCalendarParser::isProtocol25BodyElement(tag))
                calendar.parseProtocol25BodyElement(tag, mail.parserFor(holder.airSync, &MailPages::airSync));
            else
                calendar.parseElement(tag);
            break;
        }
        case 9:
            parserFor(holder.tasks, reader).parseElement(tag);
            break;
        case 17: {
            AirSyncParser& airSync = mail.parserFor(holder.airSync, &MailPages::airSync);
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
            mail.parserFor(holder.email2, &MailItemNested::email2).parseElement(tag);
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
