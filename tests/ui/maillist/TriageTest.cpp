// The triage view over a real store, driven with real drags and taps offscreen: the pager of unread
// messages (pages tilted and faded by their distance from the middle, one page per flick, the single
// page still draggable), the swipe operations of the gesture settings and their refusals (a queued
// reply, the folder shown, a stored folder that is gone), taps that open the message and double
// taps that flag it, list changes made elsewhere keeping the pager on a message, the empty state,
// the gesture settings screens, and screenshots in every look.
#include "MailListTestSupport.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Screen.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListPresentation.h"
#include "ui/maillist/triage/MessageCollectionViewLayout.h"
#include "ui/maillist/triage/MessagePreviewFolderViewController.h"
#include "ui/maillist/triage/MessagePreviewSettingsViewController.h"
#include "ui/maillist/triage/MessagePreviewSwipeOperation.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SwitchView.h"

#include <QtGui/QStyleHints>

namespace maillist_test {

namespace {

// The analytics sender, recording the screens entered.
class RecordingAnalytics : public AnalyticsManager {
public:
    void didEnterScreenWithName(const QString& name) override { screens << name; }
    QStringList screens;
};

// The preview screen of a page: sender, subject and the body's first words on white, in the fonts
// of the message screen's categories (they follow the text size as the message screen's do).
class PreviewStandIn : public TriagePreviewScreen, public ui::ViewController {
public:
    std::shared_ptr<ui::ViewController> viewController() override {
        return std::static_pointer_cast<ui::ViewController>(shared_from_this());
    }
    void setMessage(const std::shared_ptr<MessageItem>& message) override {
        message_ = message;
        ++shows;
        refresh();
    }
    std::shared_ptr<MessageItem> message() const override { return message_; }
    // The message screen's own toolbar, which the triage view shows while the message is open.
    PreviewStandIn() {
        setToolbarItems({ui::BarButtonItem::withTitle(u"Reply"_s, ui::BarButtonItemStyle::Plain, {})});
    }
    void loadView() override {
        auto root = std::make_shared<ui::View>(QRectF(0, 0, 300, 500));
        root->setBackgroundColor(Qt::white);
        for (auto* label : {&from_, &subject_, &body_}) {
            *label = std::make_shared<DynamicTypeLabel>();
            root->addSubview(*label);
        }
        from_->setFont(FontUtils::helveticaNeueMediumBody());
        from_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        subject_->setFont(FontUtils::helveticaNeueLightHeadline());
        subject_->setTypeCategory(QString::fromUtf16(DynamicTypeHeadline));
        body_->setFont(FontUtils::helveticaNeueBody());
        body_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        body_->setNumberOfLines(0);
        body_->setTextColor(QColor(0x66, 0x66, 0x66));
        setView(root);
        refresh();
    }
    void scaleDynamicType() override {
        if (!from_)
            return;
        for (const auto& label : {from_, subject_, body_})
            label->scaleDynamicType();
        view()->setNeedsLayout();
    }
    void viewDidLayoutSubviews() override {
        const double width = view()->bounds().width() - 24;
        from_->setFrame(QRectF(12, 12, width, std::ceil(from_->font().lineHeight())));
        subject_->setFrame(
            QRectF(12, from_->frame().bottom() + 4, width, std::ceil(subject_->font().lineHeight())));
        body_->setFrame(QRectF(12, subject_->frame().bottom() + 8, width,
                               body_->sizeThatFits(QSizeF(width, 0)).height()));
    }
    int shows = 0;

private:
    void refresh() {
        if (!from_)
            return;
        from_->setText(message_ ? message_->fromDisplayText() : QString());
        subject_->setText(message_ ? message_->subject() : QString());
        body_->setText(message_ ? message_->bodyPreview() : QString());
    }
    std::shared_ptr<MessageItem> message_;
    std::shared_ptr<DynamicTypeLabel> from_, subject_, body_;
};

} // namespace

class Triage : public MailListFixture {
protected:
    void SetUp() override {
        MailListFixture::SetUp();
        ui::Animation::setAnimationsEnabled(false);
    }
    void TearDown() override {
        triage.reset();
        triageNavigation.reset();
        ui::Animation::setAnimationsEnabled(true);
        MailListFixture::TearDown();
    }
    TriagePreviewScreenMaker previewMaker() {
        return [this] {
            auto preview = std::make_shared<PreviewStandIn>();
            previews.push_back(preview);
            return preview;
        };
    }
    std::shared_ptr<MessagePreviewFolderViewController> makeTriage(const std::shared_ptr<Folder>& folder) {
        auto screen = std::make_shared<MessagePreviewFolderViewController>(
            testsupport::withMailListModel(recorded.screens(), store.context, sync), store.context,
            previewMaker());
        screen->setFolder(folder);
        return screen;
    }
    // The Inbox's triage view as the root of its portrait navigation.
    MessagePreviewFolderViewController& showTriage(const std::shared_ptr<Folder>& folder = nullptr) {
        triage = makeTriage(folder ? folder : store.inbox);
        triageNavigation = std::make_shared<AppPortraitNavigationController>(triage);
        show(triageNavigation);
        settlePager();
        return *triage;
    }
    ui::CollectionView& pager() { return *triage->collectionView(); }
    // The subject of the message on the page in the middle.
    QString currentSubject() {
        MessagePreviewCell* cell = triage->currentMessagePreviewCell();
        return cell && cell->messageItem() ? cell->messageItem()->subject() : QString();
    }
    QStringList pageSubjects() {
        QStringList all;
        for (qsizetype row = 0; row < triage->displayedCount(); ++row) {
            const auto message = triage->messageItemForDisplayIndexPath({0, row});
            all << (message ? message->subject() : QString());
        }
        return all;
    }
    QPointF pageCentre() {
        MessagePreviewCell* cell = triage->currentMessagePreviewCell();
        return cell ? pager().convertRectToView(cell->frame(), nullptr).center() : QPointF();
    }
    // The pager at rest (no drag, no glide, no batch).
    bool atRest() {
        window->layoutIfNeeded();
        return !pager().isDragging() && !pager().isDecelerating() && ui::Animation::runningCount() == 0;
    }
    void settlePager() {
        EXPECT_TRUE(testsupport::waitUntil([&] { return atRest(); }));
        settle(0.1);
        window->layoutIfNeeded();
    }
    void dragPage(double dy) {
        const QPointF from = pageCentre();
        uitest::drag(*window, from, from + QPointF(0, dy), 10);
        settlePager();
    }
    void pageSideways(double dx) {
        const QPointF from = pageCentre();
        uitest::drag(*window, from, from + QPointF(dx, 0), 6);
        settlePager();
    }
    // A tap on the middle page, and time for a second tap to have failed to come.
    void tapPage() { uitest::tapAt(*window, pageCentre()); }
    void waitPastDoubleTap() {
        settle(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0 + 0.2);
    }
    QString alertTitle() {
        auto* alert = dynamic_cast<ui::AlertController*>(triageNavigation->topmostViewController());
        return alert ? alert->title() : QString();
    }
    void closeAlert() {
        if (auto* alert = dynamic_cast<ui::AlertController*>(triageNavigation->topmostViewController()))
            alert->performAction(alert->actions().front());
        settle(0.2);
    }
    // The folder of the message with the subject in the store; empty when it is gone.
    QString folderIdOf(const QString& subject) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(u"subject"_s) == subject;
        const auto found = store.context->fetch<MessageItem>(request);
        if (!found || found->empty() || !found->front()->parentFolder())
            return {};
        return found->front()->parentFolder()->folderId();
    }
    void fillUnread(int count) {
        for (int i = 0; i < count; ++i)
            store.add({u"Unread %1"_s.arg(i + 1), double(i + 1), false, false, u"Ann Lee"_s, QString(), 1,
                       false, u"Here is what message %1 says about the plan for next week."_s.arg(i + 1)});
    }

    std::vector<std::shared_ptr<PreviewStandIn>> previews;
    std::shared_ptr<MessagePreviewFolderViewController> triage;
    std::shared_ptr<ui::NavigationController> triageNavigation;
};

TEST_F(Triage, PagesShowTheUnreadMailTiltedByDistanceAndAFlickMovesOnePage) {
    fillUnread(4);
    store.add({u"Already read"_s, 0.5, true});
    auto analytics = std::make_shared<RecordingAnalytics>();
    AnalyticsManager::setGlobalInstance(analytics);
    showTriage();
    AnalyticsManager::setGlobalInstance(nullptr);
    EXPECT_EQ(analytics->screens, QStringList{u"Triage view"_s});
    // Unread mail only, newest first; the first page in the middle.
    EXPECT_EQ(pageSubjects(), (QStringList{u"Unread 1"_s, u"Unread 2"_s, u"Unread 3"_s, u"Unread 4"_s}));
    EXPECT_EQ(currentSubject(), u"Unread 1"_s);
    EXPECT_EQ(triage->collectionViewFlowLayout().itemSize(), QSizeF(313, 507));
    EXPECT_EQ(pager().contentOffset().x(), 0);

    const auto middle = pager().layoutAttributesForItemAtIndexPath({0, 0});
    const auto next = pager().layoutAttributesForItemAtIndexPath({0, 1});
    const auto far = pager().layoutAttributesForItemAtIndexPath({0, 2});
    ASSERT_TRUE(middle && next && far);
    EXPECT_DOUBLE_EQ(middle->alpha, 1);
    EXPECT_TRUE(middle->transform.isIdentity());
    EXPECT_DOUBLE_EQ(next->alpha, 0.5);
    EXPECT_FALSE(next->transform.isIdentity());
    EXPECT_DOUBLE_EQ(far->alpha, 0.0);
    // Centred on the view (a quarter of the status bar lower).
    EXPECT_NEAR(middle->center().x(), 375.0 / 2, 0.5);
    saveScreenshot(u"triage_pages_phone"_s);

    // A quick long drag sideways moves one page, however far it would glide.
    pageSideways(-300);
    EXPECT_EQ(currentSubject(), u"Unread 2"_s);
    EXPECT_EQ(pager().contentOffset().x(), 313);
    pageSideways(300);
    EXPECT_EQ(currentSubject(), u"Unread 1"_s);
    // A mostly sideways drag pages and applies nothing.
    const QPointF from = pageCentre();
    uitest::drag(*window, from, from + QPointF(-200, 60), 6);
    settlePager();
    EXPECT_EQ(currentSubject(), u"Unread 2"_s);
    EXPECT_EQ(column(u"Unread 1"_s, u"isRead"_s), u"0"_s);
}

TEST_F(Triage, DragsApplyTheStoredOperationsAndShortOnesSpringBack) {
    fillUnread(3);
    showTriage();
    ASSERT_EQ(triage->upOperationLabel()->text(), u"Mark as Read"_s);
    ASSERT_EQ(triage->downOperationLabel()->text(), u"Delete"_s);

    // Below the threshold: the page comes back, nothing is highlighted and nothing changes.
    {
        uitest::Finger finger(*window, pageCentre());
        finger.moveTo(pageCentre() + QPointF(0, -20), 6);
        EXPECT_FALSE(triage->upOperationLabel()->isHighlighted());
        EXPECT_FALSE(triage->downOperationLabel()->isHighlighted());
    }
    settlePager();
    EXPECT_EQ(pageSubjects().size(), 3);
    EXPECT_EQ(column(u"Unread 1"_s, u"isRead"_s), u"0"_s);
    EXPECT_NEAR(pageCentre().y(),
                pager().convertRectToView(pager().bounds(), nullptr).center().y() +
                    0.25 * ApplicationUtils::tkStandardStatusBarHeight(),
                1);

    // Past it upwards: the title lights up; let go, the message is marked read and leaves.
    {
        uitest::Finger finger(*window, pageCentre());
        finger.moveTo(pageCentre() + QPointF(0, -120), 8);
        EXPECT_TRUE(triage->upOperationLabel()->isHighlighted());
        EXPECT_TRUE(triage->upArrow()->isHighlighted());
        saveScreenshot(u"triage_drag_up_phone"_s);
    }
    settlePager();
    EXPECT_EQ(column(u"Unread 1"_s, u"isRead"_s), u"1"_s);
    EXPECT_EQ(pageSubjects(), (QStringList{u"Unread 2"_s, u"Unread 3"_s}));
    EXPECT_EQ(currentSubject(), u"Unread 2"_s);
    EXPECT_FALSE(triage->upOperationLabel()->isHighlighted());

    // Downwards deletes (the message goes to Deleted Items).
    dragPage(140);
    EXPECT_NE(folderIdOf(u"Unread 2"_s), u"inbox"_s);
    EXPECT_EQ(pageSubjects(), QStringList{u"Unread 3"_s});
    // The last page left: one page, one point wider than the view, springs back from a sideways drag.
    EXPECT_EQ(pager().contentSize().width(), 376);
    pageSideways(-120);
    EXPECT_EQ(pager().contentOffset().x(), 0);
    EXPECT_EQ(currentSubject(), u"Unread 3"_s);

    // The last one read: the empty state, with the titles and arrows hidden.
    dragPage(-140);
    EXPECT_EQ(triage->displayedCount(), 0);
    EXPECT_FALSE(triage->noMoreEmailView()->isHidden());
    EXPECT_TRUE(triage->upOperationLabel()->isHidden());
    EXPECT_TRUE(triage->downArrow()->isHidden());
    EXPECT_EQ(triage->noMoreEmailLabel()->text(), u"Phew! No new mail"_s);
}

TEST_F(Triage, RefusedOperationsKeepTheMessage) {
    fillUnread(2);
    const auto answered = store.add({u"Answered"_s, 0.2, false});
    const auto reply = store.add({u"Re: Answered"_s, 0, true}, store.outbox);
    OutboxItem::createWithMessageItem(reply, 1, answered->itemId(), u"inbox"_s, QString(), QString(), 0, {});
    ASSERT_TRUE(store.context->save());
    Settings::setMessagePreviewSwipeUpFunction(MessagePreviewSwipeOperationMove, u"inbox"_s);
    Settings::setMessagePreviewSwipeDownFunction(MessagePreviewSwipeOperationMove, u"archive"_s);
    showTriage();
    EXPECT_EQ(triage->upOperationLabel()->text(), u"Move to Inbox"_s);
    ASSERT_EQ(currentSubject(), u"Answered"_s);

    // A queued reply refers to the message: the outbox alert, the message stays.
    dragPage(140);
    EXPECT_FALSE(alertTitle().isEmpty());
    closeAlert();
    EXPECT_EQ(currentSubject(), u"Answered"_s);
    EXPECT_EQ(pageSubjects().size(), 3);

    pageSideways(-200);
    ASSERT_EQ(currentSubject(), u"Unread 1"_s);
    // A move to the folder shown: the popup, nothing moves.
    dragPage(-140);
    EXPECT_EQ(pageSubjects().size(), 3);
    EXPECT_EQ(currentSubject(), u"Unread 1"_s);
    EXPECT_TRUE(alertTitle().isEmpty());

    // The stored folder went from the account: the move is refused and the user told.
    store.context->deleteObject(store.archive);
    ASSERT_TRUE(store.context->save());
    dragPage(140);
    EXPECT_EQ(alertTitle(), u"Folder Not Found"_s);
    closeAlert();
    EXPECT_EQ(pageSubjects().size(), 3);
    EXPECT_EQ(column(u"Unread 1"_s, u"isRead"_s), u"0"_s);

    // No folder stored: the folder chooser; the choice becomes the direction's move.
    Settings::setMessagePreviewSwipeDownFunction(MessagePreviewSwipeOperationMove, QString());
    store.add({u"Other"_s, 30, true});
    triage->viewWillAppear(false);
    dragPage(140);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return triageNavigation->presentedViewController() != nullptr; }));
    auto* wrapper = dynamic_cast<ui::NavigationController*>(triageNavigation->presentedViewController());
    ASSERT_TRUE(wrapper);
    auto* selector = dynamic_cast<FolderSelectorViewController*>(wrapper->topViewController());
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->navigationItem().title(), u"Move to"_s);
    window->layoutIfNeeded();
    const auto& folders = selector->folders();
    const auto projects = std::find_if(folders.begin(), folders.end(), [](const auto& folder) {
        return folder->folderId() == u"projects"_s;
    });
    ASSERT_NE(projects, folders.end());
    ui::TableView* rows = selector->tableView();
    const ui::IndexPath at{0, qsizetype(projects - folders.begin())};
    uitest::tapAt(*window, rows->convertRectToView(rows->rectForRowAtIndexPath(at), nullptr).center());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !triageNavigation->presentedViewController(); }));
    EXPECT_EQ(Settings::messagePreviewSwipeDownOperation(), MessagePreviewSwipeOperationMove);
    EXPECT_EQ(Settings::messagePreviewSwipeDownMoveFolderId(), u"projects"_s);
    EXPECT_EQ(pageSubjects().size(), 3);
    triage->viewWillAppear(false);
    window->layoutIfNeeded();
    EXPECT_EQ(triage->downOperationLabel()->text(), u"Move to Projects"_s);
    dragPage(140);
    EXPECT_EQ(pageSubjects().size(), 2);
    EXPECT_EQ(folderIdOf(u"Unread 1"_s), u"projects"_s);
}

TEST_F(Triage, ATapOpensTheMessageAndADoubleTapFlagsIt) {
    fillUnread(2);
    showTriage();
    // A double tap toggles the flag and opens nothing.
    tapPage();
    tapPage();
    EXPECT_EQ(column(u"Unread 1"_s, u"isFlagged"_s), u"1"_s);
    waitPastDoubleTap();
    EXPECT_EQ(triageNavigation->topViewController(), triage.get());
    EXPECT_EQ(currentSubject(), u"Unread 1"_s);

    // A single tap opens it full screen once no second tap came, without marking it read: it grows
    // from its page to the screen between the bars, the message screen's toolbar sliding in.
    const QRectF page = triage->currentMessagePreviewCell()->convertRectToView(
        triage->currentMessagePreviewCell()->bounds(), nullptr);
    ui::Animation::setAnimationsEnabled(true);
    tapPage();
    EXPECT_EQ(triageNavigation->topViewController(), triage.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return triage->fullScreenPreview() != nullptr; }));
    EXPECT_EQ(triage->fullScreenPreview()->message()->subject(), u"Unread 1"_s);
    ui::View* opened = triage->fullScreenPreview()->viewController()->view();
    QRectF first = opened->convertRectToView(opened->bounds(), nullptr);
    EXPECT_NEAR(first.width(), page.width(), 40) << "it starts from its page";
    QStringList toolbarTitles;
    for (const auto& item : triageNavigation->toolbar()->items())
        toolbarTitles << item->title();
    EXPECT_EQ(toolbarTitles, QStringList{u"Reply"_s});
    EXPECT_FALSE(triageNavigation->isToolbarHidden());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return triageNavigation->topViewController() == triage->fullScreenPreview()->viewController().get();
    }));
    ui::Animation::setAnimationsEnabled(false);
    const QRectF full = opened->convertRectToView(opened->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(full.width(), window->bounds().width());
    EXPECT_GT(full.height(), page.height());
    EXPECT_FALSE(triageNavigation->isToolbarHidden());
    EXPECT_FALSE(triageNavigation->isNavigationBarHidden());
    EXPECT_EQ(column(u"Unread 1"_s, u"isRead"_s), u"0"_s);
    saveScreenshot(u"triage_opened_phone"_s);

    // The minimise item brings the pager back with the page refreshed, and the gestures work.
    auto item = triageNavigation->topViewController()->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    item->trigger();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return triageNavigation->topViewController() == triage.get(); }));
    settlePager();
    EXPECT_FALSE(triage->fullScreenPreview());
    EXPECT_TRUE(triageNavigation->isToolbarHidden());
    EXPECT_TRUE(triageNavigation->isNavigationBarHidden());
    dragPage(-140);
    EXPECT_EQ(column(u"Unread 1"_s, u"isRead"_s), u"1"_s);

    // With both tap settings off the taps do nothing.
    Settings::setMessagePreviewTapToRead(false);
    Settings::setMessagePreviewDoubleTapToFlag(false);
    triage->viewWillAppear(false);
    tapPage();
    tapPage();
    waitPastDoubleTap();
    tapPage();
    waitPastDoubleTap();
    EXPECT_EQ(triageNavigation->topViewController(), triage.get());
    EXPECT_EQ(column(u"Unread 2"_s, u"isFlagged"_s), u"0"_s);
}

TEST_F(Triage, ChangesMadeElsewhereKeepThePagerOnAMessage) {
    fillUnread(3);
    showTriage();
    ASSERT_EQ(currentSubject(), u"Unread 1"_s);
    const auto readOn = [&](const QString& subject) {
        store.onWorker([&](const store::ManagedObjectContextPtr& context) {
            auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
            request.predicate = store::key(u"subject"_s) == subject;
            const auto found = context->fetch<MessageItem>(request);
            ASSERT_TRUE(found);
            for (const auto& message : *found)
                message->setIsReadValue(true);
        });
        settlePager();
    };
    // The first page read on another device: the pager stays on the first page, now the next message
    // (a step back from the first page would leave no page in the middle).
    readOn(u"Unread 1"_s);
    EXPECT_EQ(pageSubjects(), (QStringList{u"Unread 2"_s, u"Unread 3"_s}));
    EXPECT_EQ(pager().contentOffset().x(), 0);
    EXPECT_EQ(currentSubject(), u"Unread 2"_s);

    // New mail before the current message keeps the current one in view.
    pageSideways(-200);
    ASSERT_EQ(currentSubject(), u"Unread 3"_s);
    store.add({u"Newest"_s, 0, false});
    settlePager();
    EXPECT_EQ(pageSubjects(), (QStringList{u"Newest"_s, u"Unread 2"_s, u"Unread 3"_s}));
    EXPECT_EQ(currentSubject(), u"Unread 3"_s);
    // The current message read elsewhere: the page before it.
    readOn(u"Unread 3"_s);
    EXPECT_EQ(currentSubject(), u"Unread 2"_s);

    // All read: the empty state; a new unread message ends it.
    readOn(u"Unread 2"_s);
    readOn(u"Newest"_s);
    EXPECT_EQ(triage->displayedCount(), 0);
    EXPECT_FALSE(triage->noMoreEmailView()->isHidden());
    saveScreenshot(u"triage_empty_phone"_s);
    store.add({u"Late arrival"_s, 0, false});
    settlePager();
    EXPECT_TRUE(triage->noMoreEmailView()->isHidden());
    EXPECT_EQ(currentSubject(), u"Late arrival"_s);
    EXPECT_FALSE(triage->upOperationLabel()->isHidden());
}

TEST_F(Triage, OpenedFromTheListsToolbarAndClosedByItsListButton) {
    fillUnread(2);
    recorded.triaged.clear();
    auto screens = recorded.screens();
    screens.triageScreen = [this](const MailListScreens&, const std::shared_ptr<Folder>& folder,
                                  const QString& conversationId) {
        triage = makeTriage(folder);
        triage->setConversationId(conversationId);
        return triage;
    };
    list = std::make_shared<MessageFolderViewController>(
        store.account->accountId(), testsupport::withMailListModel(screens, store.context, sync));
    list->setFolderId(u"inbox"_s);
    navigation = std::make_shared<AppNavigationController>(list);
    navigation->setToolbarHidden(false);
    show(navigation);
    window->layoutIfNeeded();
    ui::View* open = window->findChild<ui::View*>(u"triageViewOpenButtonIdentifier"_s);
    ASSERT_TRUE(open);
    uitest::tap(*open);
    ASSERT_TRUE(testsupport::waitUntil([&] { return triage && navigation->presentedViewController(); }));
    triageNavigation = std::dynamic_pointer_cast<ui::NavigationController>(
        navigation->presentedViewController()->shared_from_this());
    settlePager();
    EXPECT_EQ(triage->folder(), store.inbox);
    EXPECT_EQ(pageSubjects().size(), 2);
    uitest::tap(*triage->listButton());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    EXPECT_DOUBLE_EQ(navigation->view()->alpha(), 1);

    // The shell's dismissal before a shortcut: at once without a triage view; with one (its settings
    // open over it), once it has closed.
    int done = 0;
    MailListPresentation::dismissTriageView(window->rootViewController().get(), [&] { ++done; });
    EXPECT_EQ(done, 1);
    uitest::tap(*open);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController(); }));
    settlePager();
    uitest::tap(*triage->settingsButton());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return navigation->presentedViewController()->presentedViewController() != nullptr; }));
    MailListPresentation::dismissTriageView(window->rootViewController().get(), [&] {
        ++done;
        EXPECT_FALSE(navigation->presentedViewController()) << "the completion comes once it is closed";
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done == 2; }));
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(Triage, GestureSettingsScreens) {
    store.add({u"Unread"_s, 1, false});
    showTriage();
    uitest::tap(*triage->settingsButton());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return triageNavigation->presentedViewController() != nullptr; }));
    auto* settingsNavigation =
        dynamic_cast<ui::NavigationController*>(triageNavigation->presentedViewController());
    ASSERT_TRUE(settingsNavigation);
    auto* settings =
        dynamic_cast<MessagePreviewSettingsViewController*>(settingsNavigation->topViewController());
    ASSERT_TRUE(settings);
    settlePager();
    ui::TableView* table = settings->tableView();
    const auto detail = [&](qsizetype row) {
        ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        return cell ? cell->detailTextLabel()->text() : QString();
    };
    const auto tapRowOf = [&](ui::TableView& rows, const ui::IndexPath& path) {
        uitest::tapAt(*window, rows.convertRectToView(rows.rectForRowAtIndexPath(path), nullptr).center());
        settle(0.2);
        window->layoutIfNeeded();
    };
    // The defaults: up marks read, down deletes, both taps on.
    EXPECT_EQ(detail(0), u"Mark as Read"_s);
    EXPECT_EQ(detail(1), u"Delete"_s);
    auto* single = dynamic_cast<SwitchView*>(window->findChild<ui::View*>(u"kSingleTapCellIdentifier"_s));
    auto* twice = dynamic_cast<SwitchView*>(window->findChild<ui::View*>(u"kDoubleTapCellIdentifier"_s));
    ASSERT_TRUE(single && twice);
    EXPECT_TRUE(single->isOn() && twice->isOn());
    saveScreenshot(u"triage_settings_phone"_s);
    uitest::tap(*single);
    EXPECT_FALSE(Settings::messagePreviewTapToRead());
    EXPECT_TRUE(Settings::messagePreviewDoubleTapToFlag());

    // Swipe Down: Move with no folder opens the chooser; the chosen folder ticks Move.
    tapRowOf(*table, {0, 1});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<MessagePreviewSwipeSettings*>(settingsNavigation->topViewController()); }));
    auto* chooser = dynamic_cast<MessagePreviewSwipeSettings*>(settingsNavigation->topViewController());
    EXPECT_EQ(chooser->title(), u"Swipe Down"_s);
    EXPECT_EQ(chooser->operation(), MessagePreviewSwipeOperationDelete);
    settle(0.3);
    tapRowOf(*chooser->tableView(), {0, 1});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<FolderSelectorViewController*>(settingsNavigation->topViewController());
    }));
    auto* selector = dynamic_cast<FolderSelectorViewController*>(settingsNavigation->topViewController());
    EXPECT_EQ(selector->navigationItem().title(), u"Move to"_s);
    settle(0.3);
    window->layoutIfNeeded();
    const auto& folders = selector->folders();
    const auto archive = std::find_if(folders.begin(), folders.end(),
                                      [](const auto& folder) { return folder->folderId() == u"archive"_s; });
    ASSERT_NE(archive, folders.end());
    tapRowOf(*selector->tableView(), {0, qsizetype(archive - folders.begin())});
    ASSERT_TRUE(testsupport::waitUntil([&] { return settingsNavigation->topViewController() == chooser; }));
    settle(0.3);
    EXPECT_EQ(chooser->operation(), MessagePreviewSwipeOperationMove);
    EXPECT_FALSE(chooser->cellForOperation(MessagePreviewSwipeOperationMove)->imageView()->isHidden());
    EXPECT_TRUE(chooser->cellForOperation(MessagePreviewSwipeOperationDelete)->imageView()->isHidden());
    EXPECT_EQ(chooser->cellForOperation(MessagePreviewSwipeOperationMove)->detailTextLabel()->text(),
              u"Archive"_s);
    saveScreenshot(u"triage_swipe_chooser_phone"_s);
    // Delete, then Move again: the stored folder is chosen without the chooser.
    tapRowOf(*chooser->tableView(), {0, 0});
    EXPECT_EQ(Settings::messagePreviewSwipeDownOperation(), MessagePreviewSwipeOperationDelete);
    EXPECT_EQ(Settings::messagePreviewSwipeDownMoveFolderId(), u"archive"_s);
    tapRowOf(*chooser->tableView(), {0, 1});
    EXPECT_EQ(settingsNavigation->topViewController(), chooser);
    EXPECT_EQ(Settings::messagePreviewSwipeDownOperation(), MessagePreviewSwipeOperationMove);
    settingsNavigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    EXPECT_EQ(detail(1), u"Move to Archive"_s);
    // The two directions are independent.
    EXPECT_EQ(Settings::messagePreviewSwipeUpOperation(), MessagePreviewSwipeOperationMarkAsRead);
    EXPECT_TRUE(Settings::messagePreviewSwipeUpMoveFolderId().isEmpty());

    // Done: the next appearance takes the new settings.
    settings->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !triageNavigation->presentedViewController(); }));
    settlePager();
    EXPECT_EQ(triage->downOperationLabel()->text(), u"Move to Archive"_s);
}

TEST_F(Triage, TitlesOfTheOperations) {
    const struct {
        qint32 code;
        QString folderId;
        QString plain, full;
    } cases[] = {
        {1, u"archive"_s, u"Delete"_s, u"Delete"_s},
        {2, u"archive"_s, u"Move"_s, u"Move to Archive"_s},
        {2, QString(), u"Move"_s, u"Move"_s},
        {2, u"gone"_s, u"Move"_s, u"Move"_s},
        {3, QString(), u"Mark as Read"_s, u"Mark as Read"_s},
        {7, QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessagePreviewSwipeOperations::stringFromPreviewMessageSwipeOperation(c.code), c.plain)
            << c.code;
        EXPECT_EQ(MessagePreviewSwipeOperations::stringFromPreviewMessageSwipeOperationWithObject(
                      c.code, c.folderId, store.account->accountId(), store.context),
                  c.full)
            << c.code << " " << c.folderId.toStdString();
    }
    // A code outside the three: no title and no operation (the page springs back).
    Settings::setMessagePreviewSwipeUpFunction(7, QString());
    store.add({u"Unread"_s, 1, false});
    showTriage();
    EXPECT_TRUE(triage->upOperationLabel()->text().isEmpty());
    dragPage(-140);
    EXPECT_EQ(pageSubjects(), QStringList{u"Unread"_s});
}

TEST_F(Triage, Screenshots) {
    for (const auto& wanted : uitest::kScreenLooks) {
        useLook(wanted);
        if (previews.empty())
            fillUnread(3);
        showTriage();
        settlePager();
        saveScreenshot(u"triage_pages_"_s + wanted.name());
        // In every look the first message is in the middle and upright.
        EXPECT_EQ(currentSubject(), u"Unread 1"_s) << wanted.name().toStdString();
        const QRectF view = pager().convertRectToView(pager().bounds(), nullptr);
        EXPECT_NEAR(pageCentre().x(), view.center().x(), 1) << wanted.name().toStdString();
        if (wanted.rightToLeft) {
            // The next message lies to the left; a drag to the right brings it.
            pageSideways(200);
            EXPECT_EQ(currentSubject(), u"Unread 2"_s);
            saveScreenshot(u"triage_second_page_"_s + wanted.name());
        }
        triage.reset();
        triageNavigation.reset();
    }
    // The empty state on the tablet and right to left.
    for (const auto& wanted : {uitest::kScreenLooks[1], uitest::kScreenLooks[2], uitest::kScreenLooks[3]}) {
        useLook(wanted);
        auto& screen = showTriage(store.archive);
        settlePager();
        EXPECT_FALSE(screen.noMoreEmailView()->isHidden());
        saveScreenshot(u"triage_empty_"_s + wanted.name());
        triage.reset();
        triageNavigation.reset();
    }
}

} // namespace maillist_test
