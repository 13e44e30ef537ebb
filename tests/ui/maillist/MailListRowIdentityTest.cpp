// The list's per-row states stay with their message while a worker's save (as a sync saves) changes
// the rows above it: the tablet's selection with its pane, the editing highlight, the ticks of edit
// mode, a swipe in progress and the message screen's previous and next, each through mail arriving
// above, an arrival and a deletion in one save, and a row moved from above to below it. One table:
// each state set up with real taps, swipes and the edit toolbar, each change saved by a worker, and
// each case checks the same message afterwards (in the store where the state acts on it).
#include "MailListTestSupport.h"
#include "platform/store/Predicate.h"
#include "ui/maillist/MessageFolderToolbars.h"
#include "ui/toolkit/MultiSelect.h"

#include <tuple>

namespace maillist_row_identity_test {

using namespace maillist_test;

enum class State { TabletSelection, EditingHighlight, Ticks, Swipe, PreviousNext };
enum class Change { ArrivalAbove, ArrivalAndDeletion, Move };

const char* name(State state) {
    switch (state) {
    case State::TabletSelection:
        return "TabletSelection";
    case State::EditingHighlight:
        return "EditingHighlight";
    case State::Ticks:
        return "Ticks";
    case State::Swipe:
        return "Swipe";
    case State::PreviousNext:
        return "PreviousNext";
    }
    return "";
}

const char* name(Change change) {
    switch (change) {
    case Change::ArrivalAbove:
        return "ArrivalAbove";
    case Change::ArrivalAndDeletion:
        return "ArrivalAndDeletion";
    case Change::Move:
        return "Move";
    }
    return "";
}

// Messages 1 to 6, Message 1 the newest; the states are set on Message 4 (the fourth row), the
// changes touch the rows above it.
const QString kTarget = u"Message 4"_s;
const QString kAfterTarget = u"Message 5"_s;

class MailListRowIdentity : public MailListFixture,
                            public ::testing::WithParamInterface<std::tuple<State, Change>> {
protected:
    void fill() {
        for (int i = 1; i <= 6; ++i)
            store.add({u"Message %1"_s.arg(i), double(i)});
    }
    // Every row's subject, as the list's rows hold them (shown or not).
    QStringList listed() {
        QStringList all;
        for (qsizetype row = 0; row < table().numberOfRowsInSection(0); ++row) {
            const auto message = std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, row}));
            all << (message ? message->subject() : QString());
        }
        return all;
    }
    qsizetype rowOf(const QString& subject) { return listed().indexOf(subject); }
    QString selectedSubject() {
        const auto selected = table().indexPathForSelectedRow();
        return selected ? listed().value(selected->row) : QString();
    }
    static std::shared_ptr<MessageItem> find(const store::ManagedObjectContextPtr& context,
                                             const QString& subject) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(u"subject"_s) == subject;
        const auto found = context->fetch<MessageItem>(request);
        return found && !found->empty() ? found->front() : nullptr;
    }
    // New mail at the top of the Inbox, made in the worker's context.
    void arrive(const store::ManagedObjectContextPtr& worker) {
        const auto account =
            std::static_pointer_cast<TKExchangeAccount>(worker->objectWithID(store.account->objectID()));
        const auto inbox = std::static_pointer_cast<Folder>(worker->objectWithID(store.inbox->objectID()));
        auto message = MessageItem::insertInManagedObjectContext(worker);
        message->setItemId(u"item-arrival"_s);
        message->setSubject(u"Arrival"_s);
        message->setThreadTopic(u"Arrival"_s);
        message->setDateTimeReceived(fnd::Date::now());
        message->setIsReadValue(false);
        message->setExchangeAccount(account);
        message->setParentFolder(inbox);
        message->setConversationId(u"item-arrival"_s);
        message->setFrom(
            MessageEmailAddress::createWithEmailAddress(u"ann.lee@example.test"_s, u"Ann Lee"_s, worker));
        ManagedObjectConversation::findOrCreateWithConversationId(u"item-arrival"_s, inbox, account)
            ->addMessagesObject(message);
    }
    // The change saved by a worker, then waited for in the list.
    void apply(Change change) {
        store.onWorker([&](const store::ManagedObjectContextPtr& worker) {
            if (change != Change::Move)
                arrive(worker);
            if (change == Change::ArrivalAndDeletion)
                worker->deleteObject(find(worker, u"Message 2"_s));
            if (change == Change::Move) // older than every other: the row goes to the end
                find(worker, u"Message 2"_s)->setDateTimeReceived(fnd::Date::now().addingTimeInterval(-3600));
        });
        const auto changed = [&] {
            const QStringList rows = listed();
            switch (change) {
            case Change::ArrivalAbove:
                return rows.size() == 7 && rows.front() == u"Arrival"_s;
            case Change::ArrivalAndDeletion:
                return rows.size() == 6 && rows.front() == u"Arrival"_s && !rows.contains(u"Message 2"_s);
            case Change::Move:
                return rows.size() == 6 && rows.back() == u"Message 2"_s;
            }
            return false;
        };
        ASSERT_TRUE(testsupport::waitUntil(changed)) << listed().join(u", "_s).toStdString();
        settle(0.2);
    }
    // Only the message with the subject flagged, as the store file holds it.
    void expectOnlyFlagged(const QString& subject) {
        EXPECT_EQ(column(subject, u"isFlagged"_s), u"1"_s);
        EXPECT_EQ(store.rows(u"SELECT COUNT(*) FROM MessageItem WHERE isFlagged = 1"_s).front().front(),
                  u"1"_s);
    }
};

TEST_P(MailListRowIdentity, TheStateStaysWithItsMessage) {
    const auto [state, change] = GetParam();
    fill();
    switch (state) {
    case State::TabletSelection: {
        const auto pane = showTabletList();
        tapRow(rowOf(kTarget));
        ASSERT_TRUE(testsupport::waitUntil([&] { return pane->shown && pane->shown->subject() == kTarget; }));
        apply(change);
        EXPECT_EQ(selectedSubject(), kTarget);
        EXPECT_EQ(pane->shown->subject(), kTarget);
        // A tap on the row above the selection opens that row's message.
        const qsizetype above = rowOf(kTarget) - 1;
        const QString aboveSubject = listed().value(above);
        tapRow(above);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return pane->shown && pane->shown->subject() == aboveSubject; }));
        EXPECT_EQ(selectedSubject(), aboveSubject);
        break;
    }
    case State::EditingHighlight: {
        const auto pane = showTabletList();
        tapRow(rowOf(kTarget));
        ASSERT_TRUE(testsupport::waitUntil([&] { return pane->shown && pane->shown->subject() == kTarget; }));
        // An edit of the selected row begins, as the table tells its delegate when a row's own
        // swipe-to-delete starts (the mail list offers none to a finger): the row keeps its highlight.
        list->willBeginEditingRowAtIndexPath(table(), {0, rowOf(kTarget)});
        apply(change);
        // The highlighted message goes: the pane and the selection follow to the message after it.
        store.onWorker([](const store::ManagedObjectContextPtr& worker) {
            worker->deleteObject(find(worker, kTarget));
        });
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return pane->shown && pane->shown->subject() == kAfterTarget;
        })) << (pane->shown ? pane->shown->subject().toStdString() : "none");
        EXPECT_EQ(selectedSubject(), kAfterTarget);
        break;
    }
    case State::Ticks: {
        MessageFolderViewController& screen = showList();
        uitest::tap(*screen.navigationItem().rightBarButtonItem()->barView());
        const auto& toolbar = screen.editToolbarController();
        ASSERT_TRUE(toolbar->editMode());
        settle();
        tapRow(rowOf(kTarget));
        ASSERT_EQ(screen.multiSelectController()->selectedCount(), 1);
        apply(change);
        EXPECT_EQ(screen.multiSelectController()->selectedCount(), 1);
        const std::vector<ui::IndexPath> ticked{ui::IndexPath{0, rowOf(kTarget)}};
        EXPECT_EQ(screen.multiSelectController()->selectedIndexPaths(), ticked);
        uitest::tap(*toolbar->markButton()->barView());
        ASSERT_TRUE(waitForSheet());
        tapSheet(u"Flag"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !toolbar->editMode(); }));
        expectOnlyFlagged(kTarget);
        break;
    }
    case State::Swipe: {
        showList();
        const qsizetype row = rowOf(kTarget);
        const QRectF rect = table().convertRectToView(table().rectForRowAtIndexPath({0, row}), nullptr);
        const QPointF start(rect.right() - 60, rect.center().y());
        {
            uitest::Finger finger(*window, start);
            finger.moveTo(start - QPointF(12, 0), 2);
            finger.moveTo(start - QPointF(100, 0), 4);
            apply(change);
            finger.moveTo(start - QPointF(200, 0), 4);
            finger.release();
        }
        ASSERT_TRUE(waitForSheet());
        saveScreenshot(u"mail_list_row_identity_swipe_"_s + QString::fromLatin1(name(change)));
        tapSheet(u"Flag"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return column(kTarget, u"isFlagged"_s) == u"1"_s; }));
        expectOnlyFlagged(kTarget);
        break;
    }
    case State::PreviousNext: {
        showList();
        tapRow(rowOf(kTarget));
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() == 2; }));
        ASSERT_FALSE(recorded.messageScreens.empty());
        const auto screen = recorded.messageScreens.back();
        ASSERT_TRUE(screen->position);
        MessageListPosition& position = *screen->position;
        apply(change);
        ASSERT_TRUE(position.currentMessage());
        EXPECT_EQ(position.currentMessage()->subject(), kTarget);
        EXPECT_EQ(position.currentIndex(), std::optional<qsizetype>(rowOf(kTarget)));
        const auto next = position.selectNext();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->subject(), kAfterTarget);
        const auto previous = position.selectPrevious();
        ASSERT_TRUE(previous);
        EXPECT_EQ(previous->subject(), kTarget);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    StatesByChanges, MailListRowIdentity,
    ::testing::Combine(::testing::Values(State::TabletSelection, State::EditingHighlight, State::Ticks,
                                         State::Swipe, State::PreviousNext),
                       ::testing::Values(Change::ArrivalAbove, Change::ArrivalAndDeletion, Change::Move)),
    [](const ::testing::TestParamInfo<std::tuple<State, Change>>& info) {
        return std::string(name(std::get<0>(info.param))) + "_" + name(std::get<1>(info.param));
    });

} // namespace maillist_row_identity_test
