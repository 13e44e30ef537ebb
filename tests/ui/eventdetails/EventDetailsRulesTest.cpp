// The rules of the event screens without a window: header rows by kind of item, the invitees text,
// the toolbar by role and the selected answer, the attendees' sections and their order, and the notes
// page made from plain text.
#include "EventDetailsTestSupport.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Locale.h"
#include "ui/eventdetails/EventDetailsRows.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace EventDetailsRows;

TEST(EventDetailsRulesTest, HeaderRowsFollowTheKindOfItem) {
    struct Case {
        ItemShape item;
        std::vector<Row> rows;
    } cases[] = {
        {{true, false, true}, {Row::Summary, Row::FastJoin, Row::Organizer, Row::Attendees}},
        {{true, false, false}, {Row::Summary, Row::FastJoin, Row::Organizer}},
        // An Exchange item never shows the device-calendar row, even with a device calendar.
        {{true, true, true}, {Row::Summary, Row::FastJoin, Row::Organizer, Row::Attendees}},
        {{false, true, true}, {Row::Summary, Row::NativeCalendarAccount}},
        {{false, false, false},
         {Row::Summary, Row::FastJoin, Row::Organizer, Row::Attendees, Row::NativeCalendarAccount}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsForItem(c.item), c.rows)
            << c.item.hasExchangeAccount << c.item.hasNativeCalendarAccount << c.item.hasAttendees;
}

TEST(EventDetailsRulesTest, InviteesTextAndOrganizerName) {
    EXPECT_EQ(inviteesText(0), u"0 attendee "_s);
    EXPECT_EQ(inviteesText(1), u"1 attendee "_s);
    EXPECT_EQ(inviteesText(3), u"3 attendees "_s);
    EXPECT_EQ(organizerDisplayName(true, u"Big Boss"_s, u"boss@example.test"_s), u"Me"_s);
    EXPECT_EQ(organizerDisplayName(false, u"Big Boss"_s, u"boss@example.test"_s), u"Big Boss"_s);
    EXPECT_EQ(organizerDisplayName(false, QString(), u"boss@example.test"_s), u"boss@example.test"_s);
}

TEST(EventDetailsRulesTest, ToolbarByRoleAndSelectedAnswer) {
    using T = ToolbarItem;
    const std::vector<T> invitee{T::Accept,  T::FlexibleSpace, T::Tentative,     T::FlexibleSpace,
                                 T::Decline, T::FlexibleSpace, T::FlexibleSpace, T::Operations};
    struct Case {
        ToolbarShape shape;
        std::vector<T> items;
    } cases[] = {
        {{true, false, false}, {T::Delete, T::FlexibleSpace}},
        {{true, true, false}, {T::Delete, T::FlexibleSpace, T::Operations}},
        {{false, true, true}, {T::Delete, T::FlexibleSpace, T::Operations}},
        {{false, true, false}, invitee},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolbarForItem(c.shape), c.items);
    const std::pair<qint64, std::optional<T>> answers[] = {{0, std::nullopt}, {1, std::nullopt},
                                                           {2, T::Tentative}, {3, T::Accept},
                                                           {4, T::Decline},   {5, std::nullopt}};
    for (const auto& [type, selected] : answers)
        EXPECT_EQ(selectedAnswerForResponseType(type), selected) << type;
}

TEST(EventDetailsRulesTest, AttendeesInThreeSortedSections) {
    // The user's locale orders them (the test process runs in the POSIX one, capitals first).
    fnd::Locale::setCurrentForTesting(fnd::Locale(u"en_US"_s));
    const auto sections = attendeeSections({
        {u"bob"_s, u"bob@example.test"_s, 3, 1},
        {u"Alice"_s, u"alice@example.test"_s, 0, 1},
        {u"Projector"_s, u"projector@example.test"_s, 0, 3},
        {u"carol@example.test"_s, u"carol@example.test"_s, 4, 2},
        {u"Dave"_s, u"dave@example.test"_s, 2, 0}, // type 0: optional
        {u"Erin"_s, u"erin@example.test"_s, 2, 4}, // type 4: optional
        {QString(u""_s), u"first@example.test"_s, 2, 2},
    });
    const auto names = [](const std::vector<Attendee>& list) {
        QStringList shown;
        for (const auto& attendee : list)
            shown << attendee.shownName();
        return shown;
    };
    EXPECT_EQ(names(sections[0]), (QStringList{u"Alice"_s, u"bob"_s}));
    // An empty name sorts first and shows the address.
    EXPECT_EQ(names(sections[1]),
              (QStringList{u"first@example.test"_s, u"carol@example.test"_s, u"Dave"_s, u"Erin"_s}));
    EXPECT_EQ(names(sections[2]), QStringList{u"Projector"_s});
    fnd::Locale::setCurrentForTesting(std::nullopt);
    EXPECT_EQ(attendeeSectionTitle(0), u"REQUIRED"_s);
    EXPECT_EQ(attendeeSectionTitle(3), QString());
}

TEST(EventDetailsRulesTest, PlainNotesAreEscapedWithLinksAndNumbers) {
    const QString html = EventDetailsViewController::notesHtml(
        u"See https://example.test/a?b=1&c=2 <script>alert(1)</script>\ncall +1 650 253 0000"_s, false);
    EXPECT_TRUE(html.contains(u"<a href=\"https://example.test/a?b=1&amp;c=2\">"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"&lt;script&gt;"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<script"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"tel:"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<br>"_s));

    // Many lines come in blocks of at most kFallbackBreaksPerBlock breaks (Chromium lays out one
    // block of many breaks in a time that grows with their square); every line is kept.
    const int perBlock = messagebody::HtmlSanitizer::kFallbackBreaksPerBlock;
    const QString many =
        EventDetailsViewController::notesHtml(u"line <i>\r\n"_s.repeated(3 * perBlock), false);
    EXPECT_TRUE(many.startsWith(u"<div dir=\"auto\"><div>line &lt;i&gt;<br>"_s))
        << many.left(80).toStdString();
    EXPECT_EQ(many.count(u"<br>"_s), 3 * perBlock);
    const QStringList blocks = many.split(u"</div><div>"_s);
    EXPECT_EQ(blocks.size(), 4);
    for (const QString& block : blocks)
        EXPECT_LE(block.count(u"<br>"_s), perBlock);
}
