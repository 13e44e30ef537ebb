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

#include <memory>

// The per-page parsers of one item, each made when its page first appears.
struct ItemParsers {
    std::shared_ptr<AirSyncParser> airSync;
    std::shared_ptr<EasCalendarParser> calendar;
    std::shared_ptr<ContactsParser> contacts;
    std::shared_ptr<Contacts2Parser> contacts2;
    std::shared_ptr<DocLibParser> docLib;
    std::shared_ptr<EmailParser> email;
    std::shared_ptr<Email2Parser> email2;
    std::shared_ptr<TasksParser> tasks;
    std::shared_ptr<RightsMgmtLic> rightsMgmtLic;
};

// The item holder of a Sync reply's ApplicationData.
struct SyncApplicationData : ItemParsers {};

namespace ItemContainer {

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
