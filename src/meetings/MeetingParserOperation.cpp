/*
 * Collects an event's texts in the constructor, then searches them in main() for a join link and
 * for dial-in numbers, as the option bits ask. The constructor's copies are the only input main()
 * has. The results are stored in the public parser members before the delegate is called, so the
 * main thread sees them finished.
 */
#include "meetings/MeetingParserOperation.h"

#include "calendar/CalendarItem.h"
#include "calendar/MeetingLocation.h"
#include "calendar/ParlaneUrlParser.h"
#include "mail/BodyItem.h"
#include "meetings/parsers/ParlaneMeUrlParser.h"
#include "meetings/parsers/WebExURLParser.h"
#include "platform/foundation/Dispatch.h"
#include "util/StringHTMLString.h"
#include "util/StringUtils.h"

#include <utility>

using namespace Qt::StringLiterals;

MeetingParserOperation::MeetingParserOperation(
    const CalendarItem& item, quint32 options,
    std::weak_ptr<MeetingParserOperationCompletionDelegate> completionDelegate)
    : options_(options)
    , completionDelegate_(std::move(completionDelegate)) {
    const std::shared_ptr<BodyItem> notes = item.meetingNotes();
    // Only read here: the notes, of any size, are made into HTML and decoded where the operation
    // runs.
    if (notes)
        notes_ = notes->body();
    // Both bodies start empty and stay so when there are no notes or their HTML is empty; main()
    // then still searches subject and location.
    meetingBodyAsHtml_ = meetingBodyAsText_ = u""_s;
    meetingBodyType_ = notes ? notes->bodyTypeValue() : 0;
    const std::shared_ptr<MeetingLocation> location = item.meetingLocation();
    meetingLocation_ = StringUtils::stringOrEmptyString(location ? location->displayName() : QString());
    const QString subject = item.subject();
    meetingSubject_ = subject.isEmpty() ? u""_s : subject;
}

void MeetingParserOperation::main() {
    // The exchange empties notes_, so the stored body is freed once it is converted, and a further
    // run would find no notes to convert.
    const QString html =
        notes_ ? BodyItem::htmlForBody(*std::exchange(notes_, std::nullopt), meetingBodyType_) : QString();
    if (!html.isEmpty()) {
        meetingBodyAsHtml_ = StringHTMLString::stringByDecodingHTMLEntities(html);
        meetingBodyAsText_ =
            StringUtils::stringByStrippingTagsForBlockReplacementString(meetingBodyAsHtml_, u"\n"_s);
    }
    if (options_ & kOptionJoinLink) {
        // The HTML is searched, not the stripped text, because a link may stand only in a tag's
        // attribute. The line feed keeps the end of one part from running into the next: "12" and
        // "34" do not become "1234".
        const QString text = QStringList{meetingBodyAsHtml_, meetingSubject_, meetingLocation_}.join(u'\n');
        meetingUrlParser = MeetingUrlParser::parse<ParlaneUrlParser>(text);
        // A later parser runs only when the earlier ones found nothing, so this order decides
        // which link wins: notes with both a WebEx link and a personal-room link give the personal
        // room.
        if (!meetingUrlParser)
            meetingUrlParser = MeetingUrlParser::parse<ParlaneMeUrlParser>(text);
        if (!meetingUrlParser)
            meetingUrlParser = MeetingUrlParser::parse<WebExURLParser>(text);
    }
    // The bits are independent: options 3 runs both searches, while 1 leaves phoneNumberParser
    // null.
    if (options_ & kOptionDialIn) {
        const QString text = QStringList{meetingBodyAsText_, meetingSubject_, meetingLocation_}.join(u'\n');
        phoneNumberParser = GenericPhoneNumberParser::parseTextBody(text);
    }
    // Capturing the bare `this` relies on the call being synchronous: the operation cannot finish
    // while the delegate still reads its members.
    fnd::DispatchQueue::main()->sync([this] { invokeCompletionDelegate(); });
}

void MeetingParserOperation::invokeCompletionDelegate() {
    if (auto delegate = completionDelegate_.lock())
        delegate->didCompleteParseWithMeetingParser(meetingUrlParser, phoneNumberParser);
}
