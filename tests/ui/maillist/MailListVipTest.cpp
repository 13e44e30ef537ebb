// The VIP view driven with real taps over a real store, with a stand-in for the VIP area's strip of
// contacts: the empty state while the account has no VIP (no toolbar, no Edit, edit mode ended),
// gone once a VIP is saved; the strip in the search bar's header, its choice of one contact
// filtering the list and the search, all VIPs again, and the strip leaving with the view; the empty
// state's button starting the strip's add flow; the chosen contact's name and count as the title's
// minor line and the title showing that contact; the strip re-added at its new height after a
// text-size change; a worker's objects loaded into the list's context before its save; screenshots
// in the four looks.
#include "MailListTestSupport.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/ui/Button.h"
#include "ui/maillist/HeaderSearchBar.h"
#include "ui/maillist/MessageSearchDisplayController.h"
#include "ui/maillist/NoVipContactSplashScreen.h"

namespace maillist_test {

namespace {

// The VIP area's strip, played by the test: a coloured band of a fixed height that records what the
// list asked and lets the test choose.
class StripStandIn : public VipContactStrip {
public:
    std::shared_ptr<ui::ViewController> viewController() override { return controller; }
    double contentHeight() const override { return height; }
    bool selectAllContacts() const override { return !chosen; }
    std::shared_ptr<ManagedVIPContact> selectedVipContact() const override { return chosen; }
    void selectContactAndAddVipContactFromView(ui::View&) override { ++addRequests; }
    void presentVipContactFromView(const std::shared_ptr<ManagedVIPContact>& contact, ui::View&) override {
        presented.push_back(contact);
    }

    std::shared_ptr<ui::ViewController> controller = [] {
        auto made = std::make_shared<ui::ViewController>();
        made->view()->setBackgroundColor(QColor(0xEF, 0xE4, 0xFB));
        return made;
    }();
    std::shared_ptr<ManagedVIPContact> chosen;
    std::vector<std::shared_ptr<ManagedVIPContact>> presented;
    double height = 72;
    std::function<void()> selectedAll;
    std::function<void(const std::shared_ptr<ManagedVIPContact>&)> selectedOne;
    int addRequests = 0;
};

} // namespace

class MailListVip : public MailListFixture {
protected:
    void SetUp() override {
        MailListFixture::SetUp();
        store.add({.subject = u"From Carol"_s, .minutesAgo = 3, .from = u"Carol Jones"_s});
        store.add({.subject = u"From Dan"_s, .minutesAgo = 4, .from = u"Dan Wu"_s});
        store.add({.subject = u"Not a VIP"_s, .minutesAgo = 5});
    }
    MessageFolderViewController& showVipList() {
        MailListScreens screens = recorded.screens();
        screens.vipContactStrip = [this](const std::shared_ptr<TKExchangeAccount>&, std::function<void()> all,
                                         std::function<void(const std::shared_ptr<ManagedVIPContact>&)> one) {
            strip->selectedAll = std::move(all);
            strip->selectedOne = std::move(one);
            ++stripsMade;
            return strip;
        };
        list = std::make_shared<MessageFolderViewController>(
            store.account->accountId(), testsupport::withMailListModel(screens, store.context, sync));
        list->setFolderId(u"inbox"_s);
        navigation = std::make_shared<AppNavigationController>(list);
        navigation->setToolbarHidden(false);
        show(navigation);
        list->showFolderInNavigationController(*navigation, u"inbox"_s,
                                               MessageFolderViewController::ViewTypeVip);
        window->layoutIfNeeded();
        return *list;
    }
    // A VIP contact of the account whose mail is the message with the subject.
    std::shared_ptr<ManagedVIPContact> makeVip(const QString& first, const QString& subject) {
        auto contact = ManagedObjectContact::insertInManagedObjectContext(store.context);
        contact->setExchangeAccount(store.account);
        contact->setFirstName(first);
        contact->setEmail1Address(first.toLower() + u"@example.test"_s);
        auto vip = ManagedVIPContact::createForContact(contact);
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(u"subject"_s) == subject;
        const auto messages = store.context->fetch<MessageItem>(request);
        EXPECT_TRUE(messages);
        for (const auto& message : messages.value())
            message->setVipContact(vip);
        EXPECT_TRUE(store.context->save());
        return vip;
    }
    bool splashShown() {
        NoVipContactSplashScreen* splash = list->noVipContactSplashScreen();
        return splash && !splash->isHidden() && splash->superview();
    }

    std::shared_ptr<StripStandIn> strip = std::make_shared<StripStandIn>();
    int stripsMade = 0;
};

TEST_F(MailListVip, TheEmptyStateShowsUntilAVipIsSavedAndItsButtonAddsOne) {
    showVipList();
    EXPECT_TRUE(splashShown());
    EXPECT_TRUE(navigation->isToolbarHidden());
    EXPECT_FALSE(list->navigationItem().rightBarButtonItem()) << "no Edit over the empty state";
    saveScreenshot(u"mail_list_vip_empty_phone"_s);
    // Its button starts the strip's add flow.
    uitest::tap(*list->noVipContactSplashScreen()->addButton());
    EXPECT_EQ(strip->addRequests, 1);

    // A VIP saved (as the add flow does) hides it; the toolbar and Edit come back.
    makeVip(u"Carol"_s, u"From Carol"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !splashShown(); }));
    EXPECT_FALSE(navigation->isToolbarHidden());
    EXPECT_TRUE(list->navigationItem().rightBarButtonItem());
    EXPECT_EQ(subjects(), QStringList{u"From Carol"_s});

    // Leaving the VIP view takes the strip out of the search bar's header.
    auto* bar = list->messageSearchDisplayController()->headerSearchBar();
    EXPECT_EQ(bar->header(), strip->controller->sharedView());
    list->showFolderInNavigationController(*navigation, u"inbox"_s,
                                           MessageFolderViewController::ViewTypeFolder);
    window->layoutIfNeeded();
    EXPECT_FALSE(bar->header());
    EXPECT_FALSE(list->vipContactStrip());
    EXPECT_FALSE(splashShown());
    EXPECT_EQ(subjects().size(), 3);
}

TEST_F(MailListVip, TheStripsChoiceFiltersTheListAndTheSearch) {
    const auto carol = makeVip(u"Carol"_s, u"From Carol"_s);
    const auto dan = makeVip(u"Dan"_s, u"From Dan"_s);
    showVipList();
    EXPECT_FALSE(splashShown());
    EXPECT_EQ(stripsMade, 1);
    auto* bar = list->messageSearchDisplayController()->headerSearchBar();
    ASSERT_EQ(bar->header(), strip->controller->sharedView());
    EXPECT_DOUBLE_EQ(strip->controller->view()->frame().height(), 72);
    EXPECT_EQ(table().tableHeaderView().get(), bar);
    EXPECT_EQ(subjects(), (QStringList{u"From Carol"_s, u"From Dan"_s}));
    saveScreenshot(u"mail_list_vip_strip_phone"_s);

    // One contact: the list and the search follow it; the search offers no "From".
    strip->chosen = dan;
    strip->selectedOne(dan);
    window->layoutIfNeeded();
    EXPECT_EQ(subjects(), QStringList{u"From Dan"_s});
    EXPECT_EQ(list->messageSearchDisplayController()->vipContact(), dan);
    // The contact's name and unread count on the title's minor line; a tap on the title shows them.
    NavigationItemTitleControl* title = list->titleView();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->minorLabel()->text(), u"Dan"_s);
    EXPECT_EQ(title->minorCountLabel()->text(), u"1"_s);
    testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; });
    EXPECT_FALSE(title->minorLabel()->isHidden());
    EXPECT_EQ(title->minorLabel()->text(), u"Dan"_s);
    EXPECT_DOUBLE_EQ(title->minorLabel()->alpha(), 1);
    EXPECT_EQ(title->superview() != nullptr, true);
    EXPECT_EQ(list->navigationItem().titleView().get(), title);
    saveScreenshot(u"mail_list_vip_one_contact_phone"_s);
    uitest::tap(*title);
    ASSERT_EQ(strip->presented.size(), 1u);
    EXPECT_EQ(strip->presented.front(), dan);
    uitest::tap(*bar->searchField());
    EXPECT_EQ(bar->scopeButtonTitles(), (QStringList{u"All"_s, u"To"_s, u"Subject"_s}));
    list->messageSearchDisplayController()->searchDisplayController().setActive(false, false);
    // All VIPs again.
    strip->chosen.reset();
    strip->selectedAll();
    window->layoutIfNeeded();
    EXPECT_EQ(subjects(), (QStringList{u"From Carol"_s, u"From Dan"_s}));
    EXPECT_EQ(list->messageSearchDisplayController()->allVipContacts(), std::optional<bool>(true));
    EXPECT_TRUE(title->minorLabel()->text().isEmpty());
    // All VIPs chosen: the title's tap shows no contact.
    uitest::tap(*title);
    EXPECT_EQ(strip->presented.size(), 1u);

    // A text-size change takes the strip out of the header and puts it back at its new height.
    strip->height = 96;
    fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(ui::kScaleDynamicTypeNotification));
    ASSERT_TRUE(testsupport::waitUntil([&] { return strip->controller->view()->frame().height() == 96; }));
    EXPECT_EQ(bar->header(), strip->controller->sharedView());
    EXPECT_EQ(strip->controller->parentViewController(), list->tableViewController().get());
    EXPECT_EQ(table().tableHeaderView().get(), bar);
    (void)carol;
}

TEST_F(MailListVip, AWorkersObjectsAreLoadedIntoTheListsContextBeforeItSaves) {
    makeVip(u"Carol"_s, u"From Carol"_s);
    showVipList();
    // The message is a fault in the list's context, as after a refresh.
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(u"subject"_s) == u"Not a VIP"_s;
    const auto mine = store.context->fetch<MessageItem>(request).value().front();
    const auto id = mine->objectID();
    store.context->refreshObject(mine, false);
    ASSERT_TRUE(mine->isFault());
    // A worker about to change its copy says so; it waits until the main thread has loaded it.
    bool loadedWhenPosted = false;
    store.onWorker([&](const store::ManagedObjectContextPtr& context) {
        auto copy = std::dynamic_pointer_cast<MessageItem>(context->objectWithID(id));
        NotificationDispatcher::postWillUpdatingCoreDataUpdatedObjects({copy});
        loadedWhenPosted = !mine->isFault();
        copy->setIsReadValue(true);
    });
    EXPECT_TRUE(loadedWhenPosted);
    // Outside the VIP view nothing is loaded.
    list->showFolderInNavigationController(*navigation, u"inbox"_s,
                                           MessageFolderViewController::ViewTypeFolder);
    store.context->refreshObject(mine, false);
    store.onWorker([&](const store::ManagedObjectContextPtr& context) {
        NotificationDispatcher::postWillUpdatingCoreDataUpdatedObjects({context->objectWithID(id)});
        loadedWhenPosted = !mine->isFault();
    });
    EXPECT_FALSE(loadedWhenPosted);
}

TEST_F(MailListVip, ScreenshotsOfTheEmptyStateAndTheStripInEveryLook) {
    const std::pair<const char*, uitest::Look> looks[] = {
        {"tablet", uitest::kScreenLooks[1]},
        {"rtl", uitest::kScreenLooks[2]},
        {"largest_text", uitest::kScreenLooks[3]},
    };
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name);
        useLook(look);
        showVipList();
        EXPECT_TRUE(splashShown());
        saveScreenshot(u"mail_list_vip_empty_"_s + QString::fromLatin1(name));
        list.reset();
        navigation.reset();
    }
    makeVip(u"Carol"_s, u"From Carol"_s);
    useLook(uitest::kScreenLooks[2]);
    showVipList();
    EXPECT_FALSE(splashShown());
    saveScreenshot(u"mail_list_vip_strip_rtl"_s);
}

} // namespace maillist_test
