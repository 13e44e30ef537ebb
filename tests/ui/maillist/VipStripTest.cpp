// The VIP strip in the mail list's VIP view, driven with real Qt events over a real store: a VIP
// added through the contact list as picker (and a refused save keeping the picker open with an
// alert, nothing added), the order changed by a long press and a drag (kept in the store once the
// finger lifts), a VIP dragged out of the strip and let go removed (its contact kept, without the
// "VIP" category), a reorder or removal the store refuses undone with an alert, the edge of an overflowing
// strip scrolling while the finger stays there, a VIP chosen filtering the list and its deletion elsewhere
// bringing back all VIPs; screenshots of the cells (photo, initials, default picture, chosen), the badge
// while dragging out, the centred and the overflowing strip, "No VIPs", in every look.
#include "../contacts/ContactScreensSupport.h"
#include "MailListTestSupport.h"
#include "PeerProcess.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "platform/ui/ImageView.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/NoVipContactSplashScreen.h"
#include "ui/vipstrip/VIPContactBarCells.h"
#include "ui/vipstrip/VIPContactBarGridLayout.h"
#include "ui/vipstrip/VIPContactBarViewController.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>

namespace vip_strip_test {

using namespace maillist_test;
using namespace Qt::StringLiterals;

namespace {

// A small round photo as PNG data.
QByteArray photoData() {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(QColor(0x2E, 0x8B, 0x57));
    QPainter painter(&image);
    painter.setBrush(QColor(0xF5, 0xDE, 0xB3));
    painter.drawEllipse(QRectF(24, 16, 48, 48));
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

class VipStrip : public MailListFixture {
protected:
    void SetUp() override {
        MailListFixture::SetUp();
        VIPContactBarViewController::resetSelection();
        contacts = store.folder(u"Contacts"_s, u"contacts"_s, u"0"_s, FolderTypeContacts);
        ASSERT_TRUE(store.context->save());
        store.add({.subject = u"From Carol"_s, .minutesAgo = 3, .from = u"Carol Jones"_s});
        store.add({.subject = u"From Dan"_s, .minutesAgo = 4, .from = u"Dan Wu"_s});
        store.add({.subject = u"Not a VIP"_s, .minutesAgo = 5});
    }
    void TearDown() override {
        if (strip() && strip()->picker())
            strip()->dismissContactViewController();
        MailListFixture::TearDown();
        VIPContactBarViewController::resetSelection();
    }
    MessageFolderViewController& showVipList() {
        MailListScreens screens = recorded.screens();
        screens.vipContactStrip = VIPContactBarViewController::makerForMailList(
            [services = recording.services] { return services; },
            [] { return TKUserManager::sharedInstance().loggedOnAccountId(); });
        list = std::make_shared<MessageFolderViewController>(
            store.account->accountId(), testsupport::withMailListModel(screens, store.context, sync));
        list->setFolderId(u"inbox"_s);
        navigation = std::make_shared<AppNavigationController>(list);
        navigation->setToolbarHidden(false);
        show(navigation);
        list->showFolderInNavigationController(*navigation, u"inbox"_s,
                                               MessageFolderViewController::ViewTypeVip);
        window->layoutIfNeeded();
        settle();
        return *list;
    }
    VIPContactBarViewController* strip() const {
        return list ? dynamic_cast<VIPContactBarViewController*>(list->vipContactStrip()) : nullptr;
    }
    // The queued drag steps and animations done.
    void settle() {
        testsupport::waitUntil([] {
            return fnd::OperationQueue::mainQueue().operationCount() == 0 &&
                   ui::Animation::runningCount() == 0;
        });
        window->layoutIfNeeded();
    }
    // A stored contact of the account's Contacts folder; `mail` marks the message with the subject
    // as its mail once it is a VIP (see makeVip).
    std::shared_ptr<ManagedObjectContact> makeContact(const QString& first, const QString& last,
                                                      bool photo = false, bool address = true) {
        auto contact = ManagedObjectContact::createWithAccountId(store.account->accountId(),
                                                                 contacts->folderId(), store.context);
        contact->setFirstName(first);
        contact->setLastName(last);
        if (address)
            contact->setEmail1Address(first.toLower() + u"@example.test"_s);
        if (photo)
            contact->setThumbnail(photoData());
        contact->configureSortNames();
        EXPECT_TRUE(store.context->save());
        return contact;
    }
    std::shared_ptr<ManagedVIPContact> makeVip(const QString& first, const QString& subject = {},
                                               bool photo = false) {
        auto vip = ManagedVIPContact::createForContact(makeContact(first, u"Vip"_s, photo));
        if (!subject.isEmpty()) {
            auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
            request.predicate = store::key(u"subject"_s) == subject;
            const auto messages = store.context->fetch<MessageItem>(request);
            EXPECT_TRUE(messages);
            for (const auto& message : messages.value())
                message->setVipContact(vip);
        }
        EXPECT_TRUE(store.context->save());
        return vip;
    }
    // The VIPs' first names in their stored order, read in a fresh context.
    QStringList storedOrder() {
        reader = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(store.account->accountId(), reader);
        QStringList names;
        const auto vips = ManagedVIPContact::allVIPContactsForAccount(account).value_or(
            std::vector<std::shared_ptr<ManagedVIPContact>>());
        for (const auto& vip : vips)
            names << (vip->contact() ? vip->contact()->firstName() : u"?"_s) + u":"_s +
                         QString::number(vip->orderIndexValue());
        return names;
    }
    // The strip's VIP cells' names in the order they stand (left to right, or right to left).
    QStringList shownOrder() {
        ui::CollectionView* view = strip()->collectionView();
        view->layoutIfNeeded();
        std::vector<std::pair<double, QString>> cells;
        for (ui::CollectionViewCell* cell : view->visibleCells())
            if (auto* vip = dynamic_cast<VIPContactBarContactCell*>(cell); vip && !vip->isHidden())
                cells.emplace_back(vip->frame().x(), vip->label()->text());
        std::sort(cells.begin(), cells.end());
        const bool rtl = ui::Application::sharedApplication().userInterfaceLayoutDirection() ==
                         ui::LayoutDirection::RightToLeft;
        if (rtl)
            std::reverse(cells.begin(), cells.end());
        QStringList names;
        for (const auto& [x, name] : cells)
            names << name;
        return names;
    }
    VIPContactBarContactCell* vipCell(const QString& shortName) {
        ui::CollectionView* view = strip()->collectionView();
        view->layoutIfNeeded();
        for (ui::CollectionViewCell* cell : view->visibleCells())
            if (auto* vip = dynamic_cast<VIPContactBarContactCell*>(cell);
                vip && vip->label()->text() == shortName)
                return vip;
        return nullptr;
    }
    ui::CollectionViewCell* cellAtItem(qsizetype section) {
        ui::CollectionView* view = strip()->collectionView();
        view->scrollToItemAtIndexPath({section, 0}, ui::CollectionViewScrollPositionNone, false);
        view->layoutIfNeeded();
        return view->cellForItemAtIndexPath({section, 0});
    }
    QPointF centreOf(ui::View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }
    // The picker's list once it is shown, and the row of the contact tapped there.
    ContactFolderViewController* shownPicker() {
        ContactFolderViewController* found = nullptr;
        testsupport::waitUntil([&] {
            const auto wrapper = std::dynamic_pointer_cast<ui::NavigationController>(strip()->picker());
            found =
                wrapper ? dynamic_cast<ContactFolderViewController*>(wrapper->topViewController()) : nullptr;
            return found && found->isViewLoaded() && found->view()->window() &&
                   ui::Animation::runningCount() == 0;
        });
        return found;
    }
    void pickContact(ContactFolderViewController& picker,
                     const std::shared_ptr<ManagedObjectContact>& contact) {
        std::optional<fnd::IndexPath> path;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            path = picker.rows().indexPathForObject(
                picker.managedObjectContext()->objectWithID(contact->objectID()));
            return path.has_value();
        }));
        picker.tableView()->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Middle, false);
        picker.tableView()->layoutIfNeeded();
        ui::TableViewCell* row = picker.tableView()->cellForRowAtIndexPath(*path);
        ASSERT_NE(row, nullptr);
        uitest::tap(*row);
    }
    // Long-presses the view's centre, moves the finger to `to` and holds it there, then runs `held`
    // (the finger still down) and lifts it.
    void longPressDrag(ui::View& from, const QPointF& to, const std::function<void()>& held = {}) {
        uitest::Finger finger(*window, centreOf(from));
        finger.hold(700);
        finger.moveTo(to, 12);
        finger.hold(50);
        settle();
        if (held)
            held();
        finger.release();
        settle();
    }

    // From now on the store file refuses those writes of VIP rows (python3's sqlite3 adds triggers).
    void refuseVipWrites(const QStringList& kinds) {
        QString sql;
        for (const QString& kind : kinds)
            sql += u"CREATE TRIGGER refuse_vip_%1 BEFORE %1 ON ManagedVIPContact "
                   u"BEGIN SELECT RAISE(ABORT, 'vips refused'); END; "_s.arg(kind);
        const auto result = testsupport::runProgram(
            {u"/usr/bin/python3"_s, u"-c"_s,
             u"import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.close()"_s,
             StoreStack::sharedInstance()->storePath(), sql},
            60);
        ASSERT_TRUE(result && result->exitCode == 0)
            << (result ? result->errors.toStdString() : std::string());
    }
    // The alert shown (its title), closed; empty when none shows.
    QString closeAlert() {
        testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }, 2);
        const auto alerts = ui::AlertView::visibleAlertViews();
        if (alerts.empty())
            return QString();
        const QString title = alerts.front()->title();
        alerts.front()->dismissWithClickedButtonIndex(0, false);
        return title;
    }

    std::shared_ptr<Folder> contacts;
    contactscreens::RecordingServices recording;
    store::ManagedObjectContextPtr reader;
};

// The empty state's button opens the picker; a contact picked is a VIP at the end of the order,
// saved, the client change flagged, the picker closed. A save the store refuses: the alert, the
// picker still open, nothing added in the store or the strip; Cancel closes it.
TEST_F(VipStrip, AVipAddedThroughThePickerIsStoredAndARefusedSaveKeepsThePickerOpen) {
    const auto carol = makeContact(u"Carol"_s, u"Jones"_s);
    const auto dan = makeContact(u"Dan"_s, u"Wu"_s);
    showVipList();
    NoVipContactSplashScreen* splash = list->noVipContactSplashScreen();
    ASSERT_FALSE(splash->isHidden());
    EXPECT_EQ(splash->titleLabel()->text(), u"No VIPs"_s);
    EXPECT_EQ(splash->addButton()->titleForState(ui::ControlStateNormal), u"Add a VIP"_s);
    uitest::tap(*splash->addButton());
    ContactFolderViewController* picker = shownPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->vipSelectionMode());
    saveScreenshot(u"vip_strip_picker_phone"_s);
    pickContact(*picker, carol);
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedOrder() == QStringList{u"Carol:0"_s}; }));
    EXPECT_GE(*recording.changes, 1);
    reader = ManagedObjectContextUtils::createContext();
    const auto stored =
        std::dynamic_pointer_cast<ManagedObjectContact>(reader->existingObjectWithID(carol->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->hasCategoryNamed(u"VIP"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !strip()->picker() && splash->isHidden(); }));
    settle();
    EXPECT_EQ(shownOrder(), QStringList{u"Carol"_s});

    // From now on the store refuses new VIP rows.
    refuseVipWrites({u"INSERT"_s});
    ui::CollectionViewCell* add = cellAtItem(VIPContactBarViewController::kAddSection);
    ASSERT_NE(add, nullptr);
    uitest::tap(*add);
    picker = shownPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE((strip()->collectionView()->indexPathsForSelectedItems() ==
                 std::vector<ui::IndexPath>{ui::IndexPath{0, 0}}))
        << "the Add cell never becomes the choice";
    pickContact(*picker, dan);
    ASSERT_TRUE(testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }));
    EXPECT_EQ(ui::AlertView::visibleAlertViews().front()->title(), u"Couldn't Add the VIP"_s);
    saveScreenshot(u"vip_strip_add_refused_phone"_s);
    ui::AlertView::visibleAlertViews().front()->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(strip()->picker()) << "the picker stays open";
    EXPECT_EQ(storedOrder(), QStringList{u"Carol:0"_s});
    EXPECT_FALSE(strip()->managedObjectContext()->hasChanges()) << "nothing half-made is left behind";
    settle();
    EXPECT_EQ(shownOrder(), QStringList{u"Carol"_s});
    picker->onUserCancel();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !strip()->picker(); }));
}

// A long press lifts the first VIP; dragged past the third and let go inside, the order is stored
// once the finger lifts. Dragged out of the strip it shows the delete badge at its place; let go
// there, it is removed (the contact stays, without the category); the selected VIP removed brings
// back all VIPs.
TEST_F(VipStrip, ALongPressDragReordersAndADragOutOfTheStripRemoves) {
    makeVip(u"Ann"_s, u"From Carol"_s);
    makeVip(u"Ben"_s);
    makeVip(u"Cy"_s, u"From Dan"_s, true);
    showVipList();
    ASSERT_EQ(shownOrder(), (QStringList{u"Ann"_s, u"Ben"_s, u"Cy"_s}));
    saveScreenshot(u"vip_strip_centred_phone"_s);
    // The short strip is centred.
    VIPContactBarGridLayout& layout = strip()->vipContactBarGridLayout();
    EXPECT_GT(layout.centerCellOffset(), 0);
    ui::CollectionViewCell* all = cellAtItem(VIPContactBarViewController::kAllSection);
    ui::CollectionViewCell* add = cellAtItem(VIPContactBarViewController::kAddSection);
    const double left = all->convertPointToView({0, 0}, nullptr).x();
    const double right =
        window->bounds().width() - add->convertPointToView({add->bounds().width(), 0}, nullptr).x();
    EXPECT_NEAR(left, right, 1) << "the gap before the All cell and the room after the Add cell are alike";

    // The All cell cannot be lifted.
    longPressDrag(*all, centreOf(*vipCell(u"Cy"_s)));
    EXPECT_EQ(storedOrder(), (QStringList{u"Ann:0"_s, u"Ben:1"_s, u"Cy:2"_s}));

    VIPContactBarContactCell* ann = vipCell(u"Ann"_s);
    const QPointF beyondCy = centreOf(*vipCell(u"Cy"_s)) +
                             QPointF(ui::Application::sharedApplication().userInterfaceLayoutDirection() ==
                                             ui::LayoutDirection::RightToLeft
                                         ? -10
                                         : 10,
                                     0);
    longPressDrag(*ann, beyondCy, [&] {
        ASSERT_NE(strip()->dragGesture().touchTrackingCell(), nullptr)
            << "the lifted image follows the finger";
        EXPECT_FALSE(table().isScrollEnabled()) << "the list does not scroll during the drag";
    });
    EXPECT_TRUE(table().isScrollEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return storedOrder() == (QStringList{u"Ben:0"_s, u"Cy:1"_s, u"Ann:2"_s});
    }));
    EXPECT_EQ(strip()->dragGesture().touchTrackingCell(), nullptr);
    EXPECT_EQ(shownOrder(), (QStringList{u"Ben"_s, u"Cy"_s, u"Ann"_s}));

    // Cy chosen: the list shows its mail.
    uitest::tap(*vipCell(u"Cy"_s));
    settle();
    EXPECT_EQ(subjects(), QStringList{u"From Dan"_s});
    EXPECT_TRUE(vipCell(u"Cy"_s)->isSelected());
    saveScreenshot(u"vip_strip_photo_chosen_phone"_s);

    // Cy dragged down out of the strip: its place shows the badge; let go there, it is removed.
    VIPContactBarContactCell* cy = vipCell(u"Cy"_s);
    const QPointF below = centreOf(*cy) + QPointF(0, 160);
    const auto cyContact =
        cy ? std::dynamic_pointer_cast<ManagedVIPContact>(strip()->selectedVipContact()) : nullptr;
    ASSERT_TRUE(cyContact);
    const auto cyContactId = cyContact->contact()->objectID();
    longPressDrag(*cy, below, [&] {
        VIPContactBarContactCell* badge = vipCell(u"Cy"_s);
        ASSERT_NE(badge, nullptr);
        EXPECT_DOUBLE_EQ(badge->deleteThumbnail()->alpha(), 1);
        EXPECT_TRUE(badge->label()->isHidden());
        saveScreenshot(u"vip_strip_delete_badge_phone"_s);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return storedOrder() == (QStringList{u"Ben:0"_s, u"Ann:1"_s});
    }));
    reader = ManagedObjectContextUtils::createContext();
    const auto kept =
        std::dynamic_pointer_cast<ManagedObjectContact>(reader->existingObjectWithID(cyContactId));
    ASSERT_TRUE(kept) << "the contact stays";
    EXPECT_FALSE(kept->hasCategoryNamed(u"VIP"_s));
    settle();
    EXPECT_EQ(shownOrder(), (QStringList{u"Ben"_s, u"Ann"_s}));
    EXPECT_TRUE(strip()->selectAllContacts()) << "the chosen VIP gone, all VIPs are the choice";
    EXPECT_EQ(subjects(), QStringList{u"From Carol"_s});

    // Dragged out and brought back before letting go: it stays, where it was let go.
    {
        uitest::Finger finger(*window, centreOf(*vipCell(u"Ben"_s)));
        finger.hold(700);
        const QPointF back = centreOf(*vipCell(u"Ann"_s));
        finger.moveTo(back + QPointF(0, 160), 10);
        settle();
        finger.moveTo(back, 10);
        settle();
        finger.release();
        settle();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return storedOrder() == (QStringList{u"Ann:0"_s, u"Ben:1"_s});
    })) << storedOrder().join(u',').toStdString();
    EXPECT_EQ(shownOrder(), (QStringList{u"Ann"_s, u"Ben"_s}));
}

// A reorder or a removal the store refuses is undone and told: the strip shows the stored order
// and the VIP again.
TEST_F(VipStrip, ARefusedReorderOrRemovalIsUndoneAndTold) {
    makeVip(u"Ann"_s);
    makeVip(u"Ben"_s);
    showVipList();
    refuseVipWrites({u"UPDATE"_s, u"DELETE"_s});
    longPressDrag(*vipCell(u"Ann"_s), centreOf(*vipCell(u"Ben"_s)) + QPointF(10, 0));
    EXPECT_EQ(closeAlert(), u"Couldn't Save the VIP Order"_s);
    EXPECT_EQ(storedOrder(), (QStringList{u"Ann:0"_s, u"Ben:1"_s}));
    settle();
    EXPECT_EQ(shownOrder(), (QStringList{u"Ann"_s, u"Ben"_s}));
    EXPECT_FALSE(strip()->managedObjectContext()->hasChanges());

    longPressDrag(*vipCell(u"Ben"_s), centreOf(*vipCell(u"Ben"_s)) + QPointF(0, 160));
    EXPECT_EQ(closeAlert(), u"Couldn't Remove the VIP"_s);
    EXPECT_EQ(storedOrder(), (QStringList{u"Ann:0"_s, u"Ben:1"_s}));
    settle();
    EXPECT_EQ(shownOrder(), (QStringList{u"Ann"_s, u"Ben"_s})) << "the VIP shows again";
}

// Overflow: the strip is not centred and scrolls one item a step while the finger stays at its
// edge; the VIP chosen survives leaving and entering the VIP view, and its deletion elsewhere brings
// back all VIPs.
TEST_F(VipStrip, AnOverflowingStripScrollsAtItsEdgeAndTheChoiceOutlivesTheStrip) {
    const QStringList names{u"Ann"_s, u"Ben"_s, u"Cy"_s, u"Di"_s, u"Ed"_s, u"Flo"_s, u"Gus"_s, u"Hal"_s};
    for (const QString& name : names)
        makeVip(name);
    showVipList();
    VIPContactBarGridLayout& layout = strip()->vipContactBarGridLayout();
    EXPECT_DOUBLE_EQ(layout.centerCellOffset(), 0);
    ui::CollectionView* view = strip()->collectionView();
    ASSERT_GT(view->contentSize().width(), view->bounds().width());
    saveScreenshot(u"vip_strip_overflow_phone"_s);
    // Held near the right edge the strip scrolls on, one item width every 0.2 s.
    const QRectF band = view->convertRectToView(view->bounds(), nullptr);
    VIPContactBarContactCell* ben = vipCell(u"Ben"_s);
    ASSERT_NE(ben, nullptr);
    uitest::Finger finger(*window, centreOf(*ben));
    finger.hold(700);
    finger.moveTo(QPointF(band.right() - 10, band.center().y()), 16);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->contentOffset().x() > 0; }, 5));
    const double step = view->contentOffset().x();
    EXPECT_NEAR(step, VIPContactBarCell::kWidth, 0.5);
    finger.moveTo(QPointF(band.right() - 12, band.center().y()), 2);
    finger.release();
    settle();
    EXPECT_TRUE(storedOrder().indexOf(QRegularExpression(u"^Ben:[2-7]$"_s)) >= 0)
        << storedOrder().join(u',').toStdString();

    // Hal chosen; the VIP view left and entered again: still chosen.
    view->setContentOffset({view->contentSize().width() - view->bounds().width(), 0});
    window->layoutIfNeeded();
    uitest::tap(*vipCell(u"Hal"_s));
    settle();
    EXPECT_FALSE(strip()->selectAllContacts());
    list->showFolderInNavigationController(*navigation, u"inbox"_s,
                                           MessageFolderViewController::ViewTypeFolder);
    list->showFolderInNavigationController(*navigation, u"inbox"_s, MessageFolderViewController::ViewTypeVip);
    window->layoutIfNeeded();
    settle();
    ASSERT_NE(strip(), nullptr);
    ASSERT_TRUE(strip()->selectedVipContact());
    EXPECT_EQ(strip()->selectedVipContact()->contact()->firstName(), u"Hal"_s);
    // The title shows the chosen VIP's contact.
    ASSERT_NE(list->titleView(), nullptr);
    uitest::tap(*list->titleView());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* shown = dynamic_cast<ContactViewController*>(navigation->topViewController());
        return shown && shown->contact() && shown->contact()->firstName() == u"Hal"_s;
    }));
    navigation->popViewControllerAnimated(false);
    settle();
    // Hal deleted by a save elsewhere: all VIPs again.
    auto request = store::FetchRequest::withEntityName(ManagedVIPContact::entityName());
    const auto vips = store.context->fetch<ManagedVIPContact>(request);
    ASSERT_TRUE(vips);
    for (const auto& vip : vips.value())
        if (vip->contact() && vip->contact()->firstName() == u"Hal"_s) {
            vip->removeFromOrderList();
            store.context->deleteObject(vip);
        }
    ASSERT_TRUE(store.context->save());
    ASSERT_TRUE(testsupport::waitUntil([&] { return strip()->selectAllContacts(); }));
}

// The cells in every look: a photo, initials, the default picture (no name, no photo), chosen and
// not; the empty state.
TEST_F(VipStrip, ScreenshotsOfTheCellsAndTheEmptyStateInEveryLook) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        showVipList();
        EXPECT_FALSE(list->noVipContactSplashScreen()->isHidden());
        saveScreenshot(u"vip_strip_no_vips_"_s + look.name());
        list.reset();
        navigation.reset();
    }
    makeVip(u"Pia"_s, u"From Carol"_s, true);
    makeVip(u"Ivo"_s, u"From Dan"_s);
    auto unnamed = ManagedVIPContact::createForContact(makeContact(QString(), QString(), false, true));
    ASSERT_TRUE(store.context->save());
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        VIPContactBarViewController::resetSelection();
        showVipList();
        VIPContactBarContactCell* pia = vipCell(u"Pia"_s);
        VIPContactBarContactCell* ivo = vipCell(u"Ivo"_s);
        ASSERT_TRUE(pia && ivo);
        EXPECT_FALSE(pia->thumbnail()->isHidden());
        EXPECT_DOUBLE_EQ(pia->thumbnail()->alpha(), 0.6);
        EXPECT_FALSE(ivo->initialsLabel()->isHidden());
        EXPECT_EQ(ivo->initialsLabel()->backgroundColor(), ColorUtils::AppDisabledActionColor());
        saveScreenshot(u"vip_strip_cells_"_s + look.name());
        uitest::tap(*ivo);
        settle();
        EXPECT_EQ(ivo->initialsLabel()->backgroundColor(), ColorUtils::AppPrimaryActionColor());
        EXPECT_FALSE(dynamic_cast<VIPContactBarSelectAllCell*>(cellAtItem(0))->isActive());
        uitest::tap(*pia);
        settle();
        EXPECT_DOUBLE_EQ(pia->thumbnail()->alpha(), 1.0);
        saveScreenshot(u"vip_strip_cells_chosen_"_s + look.name());
        if (look.idiom == ui::UserInterfaceIdiom::Pad) {
            // The tablet's picker is a popover pointing at the Add cell.
            uitest::tap(*cellAtItem(VIPContactBarViewController::kAddSection));
            ASSERT_NE(strip()->selectContactPopover(), nullptr);
            ASSERT_NE(shownPicker(), nullptr);
            saveScreenshot(u"vip_strip_picker_tablet"_s);
            strip()->dismissContactViewController();
            EXPECT_FALSE(strip()->picker());
        }
        list.reset();
        navigation.reset();
    }
    (void)unnamed;
}

} // namespace vip_strip_test
