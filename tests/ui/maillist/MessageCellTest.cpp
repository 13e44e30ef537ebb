// The message row alone, bound to rows of values: the texts of its three lines, date and badge (99+,
// Eastern Arabic digits), which state icons show and where (the reply icon moving to line 3 beside
// the out-of-office icon, outbox rows with the failed button or the turning spinner and the read
// look), the trailing edges, the failed button's tap, select mode; and a table of such rows in the
// phone, tablet, right-to-left and largest-text looks and in Arabic; names, subjects and previews with
// bidirectional controls shown isolated.
#include "ui/maillist/MessageCell.h"

#include "BidiCases.h"
#include "MailListTestSupport.h"
#include "ScreenHarness.h"
#include "UiTestSupport.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/ProgressViews.h"

#include <gtest/gtest.h>

namespace message_cell_test {

using namespace Qt::StringLiterals;

// A row's data as plain fields, each returned unchanged by its override. The defaults describe a
// read message with no badge and no state icon, so a test sets just the fields it is about.
struct RowData : MessageOrConversationData {
    QString name = u"Bob Builder"_s;
    QString subjectText = u"Quarterly figures"_s;
    QString previewText = u"Please find the figures attached."_s;
    bool attachment = false;
    std::optional<fnd::Date> date = fnd::Date::now();
    bool isUnread = false;
    bool isFlagged = false;
    bool irm = false;
    // One message hides the badge; the number shows from 2 upwards.
    qint64 count = 1;
    quint32 reply = 0;
    quint32 meeting = 0;
    // 1 shows no priority icon; the edge test below uses 2 to bring the icon up.
    quint32 priority = 1;
    bool outOfOffice = false;
    // Empty means the row is not an outbox row. In these tests 1 stands for a failed send and 2
    // for a message being sent.
    std::optional<qint64> outbox;

    QString displayName() const override { return name; }
    QString subject() const override { return subjectText; }
    QString preview() const override { return previewText; }
    bool hasAttachment() const override { return attachment; }
    std::optional<fnd::Date> sentDate() const override { return date; }
    bool unread() const override { return isUnread; }
    bool flagged() const override { return isFlagged; }
    bool isIRMProtected() const override { return irm; }
    qint64 messageCount() const override { return count; }
    quint32 replyState() const override { return reply; }
    quint32 meetingState() const override { return meeting; }
    quint32 mailPriority() const override { return priority; }
    bool isOutOfOfficeMessage() const override { return outOfOffice; }
    std::optional<qint64> outboxState() const override { return outbox; }
    // Stays empty even for failed rows, so the failed button is shown on the strength of
    // `outboxState()` alone.
    std::optional<qint64> outboxErrorState() const override { return std::nullopt; }
};

class MessageRow : public uitest::ScreenFixture {
protected:
    // Makes a new cell on each call, 375 points wide and as high as the class says, and lays it
    // out at once so that its frames can be read on return. Rows of earlier calls are not removed
    // and have the same frame.
    std::shared_ptr<MessageCell> bind(const RowData& data, std::function<void()> tapped = {}) {
        auto cell = std::make_shared<MessageCell>();
        cell->setFrame(QRectF(0, 0, 375, MessageCell::heightForCell()));
        cell->setMessageCellData(data, std::move(tapped));
        add(cell);
        cell->layoutIfNeeded();
        return cell;
    }
    // A view the cell does not have counts as hidden, so the icon checks need no null test of
    // their own.
    static bool shown(const ui::View* view) { return view && !view->isHidden(); }
};

TEST_F(MessageRow, TextsDatesAndTheConversationBadge) {
    const fnd::Calendar calendar;
    const fnd::Date now = fnd::Date::now();
    // One minute past midnight is today at whatever hour the test runs. The other two days are
    // counted back by the calendar and not in seconds, so a day of 23 or 25 hours does not move
    // them to another date.
    const fnd::Date today = calendar.startOfDay(now).addingTimeInterval(60);
    const fnd::Date yesterday = *calendar.dateByAddingUnit(fnd::CalendarUnit::Day, -1, today);
    const fnd::Date earlier = *calendar.dateByAddingUnit(fnd::CalendarUnit::Day, -3, today);
    // The expected times and dates come from formatters with the styles the row should use, so the
    // comparison holds under whatever locale the test runs in.
    fnd::DateFormatter time, day;
    time.setDateStyle(fnd::DateFormatter::Style::None);
    time.setTimeStyle(fnd::DateFormatter::Style::Short);
    day.setDateStyle(fnd::DateFormatter::Style::Short);
    day.setTimeStyle(fnd::DateFormatter::Style::None);
    struct Case {
        const char* name;
        qint64 count;
        std::optional<fnd::Date> date;
        QString badge; // empty: hidden
        QString dateText;
    };
    const Case cases[] = {
        {"one message, today", 1, today, QString(), time.stringFromDate(today)},
        {"two messages, yesterday", 2, yesterday, u"2"_s, u"Yesterday"_s},
        {"a hundred messages, three days ago", 100, earlier, u"99+"_s, day.stringFromDate(earlier)},
        {"no date", 1, std::nullopt, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowData data;
        data.count = c.count;
        data.date = c.date;
        const auto cell = bind(data);
        // The badge is hidden exactly when the case gives no text: a count of 1 hides it, 2 shows
        // "2" and 100 is capped to "99+".
        EXPECT_EQ(cell->messageCount()->isHidden(), c.badge.isEmpty());
        if (!c.badge.isEmpty())
            EXPECT_EQ(cell->messageCount()->text(), c.badge);
        EXPECT_EQ(cell->dateSentLabel()->text(), c.dateText);
    }
    // Missing texts have their stand-ins; an empty preview keeps its line.
    RowData empty;
    empty.name.clear();
    empty.subjectText.clear();
    empty.previewText.clear();
    const auto cell = bind(empty);
    EXPECT_EQ(cell->displayNameLabel()->text(), u"(No recipient)"_s);
    EXPECT_EQ(cell->subjectLabel()->text(), u"(No subject)"_s);
    EXPECT_EQ(cell->previewLabel()->text(), u" "_s);
    // The preview is a single space and not an empty string, which gives the label a line to
    // measure; this checks that the line really has a height.
    EXPECT_GT(cell->previewLabel()->frame().height(), 0);

    // Arabic: the badge's digits.
    qputenv("LANGUAGE", "ar");
    // The locale is told to read the environment again after the variable changes. Both steps are
    // repeated below to undo it, since the environment belongs to the whole process and later
    // tests would otherwise run in Arabic.
    fnd::Locale::currentLocaleDidChange();
    RowData two;
    two.count = 12;
    // A count of 12 comes out as the digits one and two in Eastern Arabic form. This is an EXPECT,
    // so a failure still reaches the lines that restore the language.
    EXPECT_EQ(bind(two)->messageCount()->text(), u"\u0661\u0662"_s);
    qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
}

// The sender, subject and preview lines show outside text isolated, its controls removed.
TEST_F(MessageRow, OutsideTextsWithBidirectionalControlsAreShownIsolated) {
    for (const auto& c : testsupport::bidiCases()) {
        SCOPED_TRACE(c.name);
        RowData data;
        data.name = c.outside;
        data.subjectText = c.outside;
        data.previewText = c.outside;
        const auto cell = bind(data);
        // The same outside text goes into all three fields and the same shown form is expected
        // from each, so a line that skipped the isolation would differ.
        EXPECT_EQ(cell->displayNameLabel()->text(), c.shown);
        EXPECT_EQ(cell->subjectLabel()->text(), c.shown);
        EXPECT_EQ(cell->previewLabel()->text(), c.shown);
        cell->removeFromSuperview();
    }
}

TEST_F(MessageRow, StateIconsShowAndSitWhereTheRowSays) {
    // `set` changes the default row, and the flags tell which icons must then show. Their order
    // has to match the initializers below, where a swapped pair would still compile. A `replyLine`
    // of 0 means that no position is checked.
    struct Case {
        const char* name;
        std::function<void(RowData&)> set;
        bool unread, meeting, irm, attachment, outOfOffice, reply, flag, failed, spinner;
        int replyLine; // 2 or 3 when shown
        bool looksRead;
    };
    // Several cases set more state than they expect to see, because some icons give way to others.
    // They pin down which one wins, and the text colour is checked apart from the unread mark.
    const Case cases[] = {
        {"an unread plain message", [](RowData& d) { d.isUnread = true; }, true, false, false, false, false,
         false, false, false, false, 0, false},
        {"an out-of-office reply with an attachment, replied to",
         [](RowData& d) {
             d.outOfOffice = true;
             d.attachment = true;
             d.reply = 1;
         },
         false, false, false, false, true, true, false, false, false, 3, true},
        {"a replied message without attachment", [](RowData& d) { d.reply = 3; }, false, false, false, false,
         false, true, false, false, false, 2, true},
        {"an unread meeting request",
         [](RowData& d) {
             // The calendar icon takes the place of the unread mark, while the subject keeps its
             // unread colour.
             d.isUnread = true;
             d.meeting = 5;
         },
         false, true, false, false, false, false, false, false, false, 0, false},
        {"a rights-protected flagged message",
         [](RowData& d) {
             // The rights icon also displaces the unread mark, and again the subject colour alone
             // tells that the message is unread. The flag still shows.
             d.irm = true;
             d.isFlagged = true;
             d.isUnread = true;
         },
         false, false, true, false, false, false, true, false, false, 0, false},
        {"an unread outbox message whose send failed",
         [](RowData& d) {
             // Unread, flag, attachment, reply and meeting are all set, and none of their icons
             // may show: on an outbox row the failed button replaces them and the subject has the
             // read colour.
             d.isUnread = true;
             d.isFlagged = true;
             d.attachment = true;
             d.reply = 1;
             d.meeting = 5;
             d.outbox = 1;
         },
         false, false, false, false, false, false, false, true, false, 0, true},
        {"an outbox message being sent", [](RowData& d) { d.outbox = 2; }, false, false, false, false, false,
         false, false, false, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowData data;
        c.set(data);
        const auto cell = bind(data);
        EXPECT_EQ(shown(cell->unreadIndicator()), c.unread);
        EXPECT_EQ(shown(cell->calendarIndicator()), c.meeting);
        EXPECT_EQ(shown(cell->irmIndicator()), c.irm);
        EXPECT_EQ(shown(cell->attachmentImage()), c.attachment);
        EXPECT_EQ(shown(cell->outOfOfficeIndicator()), c.outOfOffice);
        EXPECT_EQ(shown(cell->replyForwardIndicator()), c.reply);
        EXPECT_EQ(shown(cell->flaggedIndicator()), c.flag);
        EXPECT_EQ(shown(cell->sendFailedIndicator()), c.failed);
        EXPECT_EQ(shown(cell->outboxProgressView()), c.spinner);
        // Being visible is not enough for the spinner: it has to turn while shown and to stand
        // still when hidden.
        EXPECT_EQ(cell->outboxProgressView()->isAnimating(), c.spinner);
        if (c.replyLine) {
            const ui::Label* line = c.replyLine == 2 ? cell->subjectLabel() : cell->previewLabel();
            EXPECT_NEAR(cell->replyForwardIndicator()->frame().center().y(), line->frame().center().y(), 0.5);
        }
        EXPECT_EQ(cell->subjectLabel()->textColor(),
                  c.looksRead ? ColorUtils::messageCellReadStateColor() : ColorUtils::messageSubjectColor());
    }
}

TEST_F(MessageRow, TrailingEdgesFailedButtonAndSelectMode) {
    RowData plain;
    const auto cell = bind(plain);
    // The trailing edges are measured within the content view, since that is the coordinate space
    // of the labels and icons. The later rows are equally wide, so this width serves for them too.
    const double width = cell->contentView()->bounds().width();
    // Without the priority icon the preview reaches to 8 points from the edge; with it, it stops
    // short of the icon.
    EXPECT_NEAR(cell->previewLabel()->frame().right(), width - 8, 0.5);
    RowData high;
    high.priority = 2;
    const auto important = bind(high);
    EXPECT_FALSE(important->mailPriorityView()->isHidden());
    EXPECT_NEAR(important->mailPriorityView()->frame().right(), width - 8, 0.5);
    EXPECT_LT(important->previewLabel()->frame().right(), important->mailPriorityView()->frame().left());
    EXPECT_NEAR(cell->dateSentLabel()->frame().right(), width - 8, 0.5);

    // The failed button runs the callback given with the binding.
    int taps = 0;
    RowData failed;
    failed.outbox = 1;
    const auto outboxRow = bind(failed, [&] { ++taps; });
    // The row is laid out in the window before the tap, because the tap goes to the button's place
    // on screen.
    window->layoutIfNeeded();
    uitest::tap(*outboxRow->sendFailedIndicator());
    EXPECT_EQ(taps, 1);

    // Select mode narrows the content by the circle's width and 12; leaving twice changes nothing.
    const QRectF before = cell->contentView()->frame();
    // The earlier frame was kept so that leaving select mode can be compared with the state before
    // entering it, not merely with itself.
    cell->setSelectMode(true);
    cell->layoutIfNeeded();
    const double circle = cell->selectorView()->frame().width();
    EXPECT_FALSE(cell->selectorView()->isHidden());
    EXPECT_NEAR(cell->selectorView()->frame().left(), 12, 0.5);
    // The content starts where the circle's width plus 12 ends: a circle 24 points wide would put
    // it at 36.
    EXPECT_NEAR(cell->contentView()->frame().left(), circle + 12, 0.5);
    cell->setSelectMode(false);
    cell->layoutIfNeeded();
    const QRectF after = cell->contentView()->frame();
    // Called a second time on purpose. Were the shift undone without looking at the current mode,
    // the content would move past its starting place.
    cell->setSelectMode(false);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame(), after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(cell->selectorView()->isHidden());
}

// Rows of every kind in a table, for the screenshots.
class SampleRows : public ui::TableViewDataSource {
public:
    // Filled by the test before the table loads. `path.row` indexes it directly, so the row count
    // given to the table has to be its size.
    std::vector<RowData> rows;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return qsizetype(rows.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) override {
        // The cast gives null both when there is no cell to reuse and when the reused one is of
        // another type; a new cell is made in either case.
        auto cell = std::dynamic_pointer_cast<MessageCell>(
            table.dequeueReusableCellWithIdentifier(QString::fromUtf16(kMessageCellReuseIdentifier)));
        if (!cell)
            cell = std::make_shared<MessageCell>();
        // A reused cell still holds the row it showed before, so it is bound again on every
        // request. The callback is empty because these rows are only looked at.
        cell->setMessageCellData(rows[size_t(path.row)], {});
        return cell;
    }
};

TEST_F(MessageRow, RowsInEveryLook) {
    const fnd::Date now = fnd::Date::now();
    auto source = std::make_shared<SampleRows>();
    // Starts each sample from the defaults, lets the caller change it and appends it, so the rows
    // appear in the order of the calls below.
    auto row = [&](std::function<void(RowData&)> set) {
        RowData d;
        set(d);
        source->rows.push_back(d);
    };
    row([](RowData& d) { d.isUnread = true; });
    row([&](RowData& d) {
        d.name = u"Carol, Dave, Erin"_s;
        d.subjectText = u"Re: Off-site planning"_s;
        d.count = 14;
        d.isFlagged = true;
        // One day before `now`, so this row shows the wording for yesterday instead of a time.
        d.date = now.addingTimeInterval(-86400);
    });
    row([](RowData& d) {
        d.attachment = true;
        d.reply = 1;
        d.priority = 2;
        d.subjectText = u"Contract draft"_s;
    });
    row([](RowData& d) {
        d.meeting = 5;
        d.isUnread = true;
        d.subjectText = u"Invitation: Design review"_s;
    });
    row([](RowData& d) {
        d.outOfOffice = true;
        d.reply = 3;
        d.subjectText = u"Automatic reply: away"_s;
    });
    row([](RowData& d) {
        d.outbox = 1;
        d.subjectText = u"Sent from the outbox (failed)"_s;
    });
    row([](RowData& d) {
        d.outbox = 2;
        d.subjectText = u"Sending now"_s;
        d.priority = 0;
    });
    row([&](RowData& d) {
        d.irm = true;
        // Above 99, so the badge is drawn in its capped and widest form, next to a date several
        // days old.
        d.count = 150;
        d.date = now.addingTimeInterval(-5 * 86400);
    });
    struct Shot {
        uitest::Look look;
        bool arabic;
        QString name;
    };
    const Shot shots[] = {
        {uitest::kScreenLooks[0], false, u"message_rows_phone"_s},
        {uitest::kScreenLooks[1], false, u"message_rows_tablet"_s},
        {uitest::kScreenLooks[2], false, u"message_rows_phone_rtl"_s},
        {uitest::kScreenLooks[3], false, u"message_rows_phone_largest_text"_s},
        {uitest::kScreenLooks[2], true, u"message_rows_phone_arabic"_s},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name.toStdString());
        // The language changes before the table is built, so the cells are bound under the new
        // locale. The cell class is told separately, after the locale itself has been renewed.
        if (shot.arabic) {
            qputenv("LANGUAGE", "ar");
            fnd::Locale::currentLocaleDidChange();
            MessageCell::onLocaleOrSignificantTimeChanged();
        }
        useLook(shot.look);
        auto table = std::make_shared<ui::TableView>(window->bounds());
        table->setDataSource(source);
        // Asked for after `useLook()`, because the height follows the text size of the look; a
        // height taken earlier would be too small for the largest text.
        table->setRowHeight(MessageCell::heightForCell());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        add(table);
        table->reloadData();
        window->layoutIfNeeded();
        // The largest text size gives taller rows; every row still has its three lines inside.
        auto* first = dynamic_cast<MessageCell*>(table->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(first);
        // The preview is the lowest of the three lines, so its bottom edge within the content
        // height means that the lines above fit as well.
        EXPECT_LE(first->previewLabel()->frame().bottom(), first->contentView()->bounds().height());
        saveScreenshot(shot.name);
        // Put back in the same order as it was set, so that the passes and tests that follow start
        // from the normal language.
        if (shot.arabic) {
            qunsetenv("LANGUAGE");
            fnd::Locale::currentLocaleDidChange();
            MessageCell::onLocaleOrSignificantTimeChanged();
        }
    }
}

} // namespace message_cell_test
