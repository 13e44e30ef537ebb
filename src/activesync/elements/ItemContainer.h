// The parsers of one item in an item container (the Sync reply's ApplicationData, the Search
// reply's Properties), one per code page, and the dispatch that feeds them.
#pragma once

#include "activesync/elements/AirSyncParser.h"
#include "activesync/elements/ContactsParser.h"
#include "activesync/elements/DocLibParser.h"
#include "activesync/elements/EasCalendarParser.h"
#include "activesync/elements/Email2Parser.h"
#include "activesync/elements/EmailParser.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/elements/TasksParser.h"

#include <cstddef>
#include <memory>
#include <utility>

// A page parser of an item holder that may live in the holder's own allocation (a Sync reply's item,
// ItemContainer::makeSyncApplicationData): used as a std::shared_ptr to it. A slot pointing into its
// holder's block does not own it (an owning pointer inside the block would keep the block alive for
// ever); every std::shared_ptr taken from the slot, and the slot of a copy of the holder, owns the
// block, so the parser outlives the holder as any other would.
template <typename P> class ItemParserSlot {
public:
    ItemParserSlot() = default;
    ItemParserSlot(std::nullptr_t) {}
    ItemParserSlot(std::shared_ptr<P> parser)
        : parser_(std::move(parser)) {}
    ItemParserSlot(const ItemParserSlot& other)
        : parser_(other.shared()) {}
    ItemParserSlot& operator=(const ItemParserSlot& other) {
        if (this != &other)
            *this = other.shared();
        return *this;
    }
    ItemParserSlot& operator=(std::shared_ptr<P> parser) {
        // The slot's own parser given back (a copy of the holder assigned to it): it stays in its
        // block without owning it, or the block would own itself.
        if (block_ && parser.get() == parser_.get())
            return *this;
        parser_ = std::move(parser);
        block_ = nullptr;
        return *this;
    }
    ItemParserSlot& operator=(std::nullptr_t) { return *this = std::shared_ptr<P>(); }
    void reset() { *this = nullptr; }

    std::shared_ptr<P> shared() const {
        return block_ ? std::shared_ptr<P>(block_->lock(), parser_.get()) : parser_;
    }
    operator std::shared_ptr<P>() const { return shared(); }
    P* get() const { return parser_.get(); }
    P* operator->() const { return parser_.get(); }
    P& operator*() const { return *parser_; }
    explicit operator bool() const { return parser_ != nullptr; }

    // For ItemContainer: `parser`, in the block that `block` (a member of the slot's holder) names.
    void setInBlock(P* parser, const std::weak_ptr<void>* block) {
        parser_ = std::shared_ptr<P>(std::shared_ptr<P>(), parser); // not owning
        block_ = block;
    }

private:
    std::shared_ptr<P> parser_;
    const std::weak_ptr<void>* block_ = nullptr; // set while the parser is in the holder's block
};

namespace ItemContainer {
struct MailPages;
}

// The per-page parsers of one item, each made when its page first appears.
struct ItemParsers {
    ItemParserSlot<AirSyncParser> airSync;
    std::shared_ptr<EasCalendarParser> calendar;
    std::shared_ptr<ContactsParser> contacts;
    std::shared_ptr<Contacts2Parser> contacts2;
    std::shared_ptr<DocLibParser> docLib;
    ItemParserSlot<EmailParser> email;
    std::shared_ptr<Email2Parser> email2;
    std::shared_ptr<TasksParser> tasks;
    std::shared_ptr<RightsMgmtLic> rightsMgmtLic;

    // For ItemContainer: the block of a holder made in one allocation with its Email and AirSyncBase
    // parsers, and their storage there. A copy of the holder is not in the block and has neither.
    struct Block {
        Block() = default;
        Block(const Block&) {}
        Block& operator=(const Block&) { return *this; }
        std::weak_ptr<void> self;
        ItemContainer::MailPages* mailPages = nullptr;
    };
    Block block;
};

// The item holder of a Sync reply's ApplicationData.
struct SyncApplicationData : ItemParsers {};

namespace ItemContainer {

// An empty holder for dispatch(), in one allocation with room for the Email and AirSyncBase parsers
// that nearly every mail item has.
std::shared_ptr<SyncApplicationData> makeSyncApplicationData();

// Whether a session of this protocol version gets an item's body on the item's own page (a mail's
// body and attachments on the Email page, an event's notes on the Calendar page: protocol 2.5)
// rather than on the AirSyncBase page (12.0 and later), and asks for bodies in the 2.5 form. 0
// stands for a version not given, read as 12.0 and later.
bool sendsBodiesOnItemPages(double protocolVersion);

// Reads the children of the container `containerTag` (its start tag just read) into `holder`, one
// parser per code page; elements of other pages are skipped. `withDocLib`: DocumentLibrary elements
// are read (Sync) rather than skipped (Search). `protocolVersion`: the session's version; at 2.5 the
// Email page's body and attachment elements and the Calendar page's body elements are read into
// the AirSyncBase parser's body and attachments (EmailParser and EasCalendarParser
// parseProtocol25BodyElement; an exception's notes into the exception's body), from 12.0 on they
// are skipped.
void dispatch(Parser& reader, qint64 containerTag, ItemParsers& holder, bool withDocLib,
              double protocolVersion = 0);

} // namespace ItemContainer
