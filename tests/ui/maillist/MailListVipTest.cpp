// The VIP view driven with real taps over a real store, with a stand-in for the VIP area's strip of
// contacts: the empty state while the account has no VIP (no toolbar, no Edit, edit mode ended),
// gone once a VIP is saved; the strip in the search bar's header, its choice of one contact
// filtering the list and the search, all VIPs again, and the strip leaving with the view; the empty
// state's button starting the strip's add flow; the chosen contact's name and count as the title's
// minor line and the title showing that contact; the strip re-added at its new height after a
// text-size change; a worker's objects loaded into the list's context before its save; a worker's
// saves that touch a VIP or its mail reloading the view (rows, title count, empty state), others not;
// screenshots in the four looks.
#include "LogCapture.h"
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
    // The message with the subject in the context (a worker's), and the VIP it is linked to.
    static std::shared_ptr<MessageItem> message(const store::ManagedObjectContextPtr& context,
                                                const QString& subject) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(u"subject"_s) == subject;
        const auto found = context->fetch<MessageItem>(request);
        return found && found->size() == 1 ? found->front() : nullptr;
    }
    static std::shared_ptr<ManagedVIPContact> vip(const store::ManagedObjectContextPtr& context,
                                                  const QString& subject) {
        const auto sent = message(context, subject);
        return sent ? sent->vipContact() : nullptr;
    }
    size_t reloadsLogged() { return testsupport::loggedLinesContaining(u"VIP view reloaded"_s).size(); }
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

// The saves of another context (a worker's, as a sync's) that delete a VIP or insert, change or
// delete a VIP's mail reload the VIP view: its rows, the title's count of unread VIP mail and the
// empty state follow them. A save of other mail reloads nothing (each reload is logged).
TEST_F(MailListVip, AWorkersSavesOfVipsOrTheirMailReloadTheViewOtherSavesDoNot) {
    makeVip(u"Carol"_s, u"From Carol"_s);
    makeVip(u"Dan"_s, u"From Dan"_s);
    store.add({.subject = u"Other mail"_s, .minutesAgo = 6});
    showVipList();
    ASSERT_EQ(subjects(), (QStringList{u"From Carol"_s, u"From Dan"_s}));
    ASSERT_EQ(titleCount(), NavigationItemTitleControl::countText(2));

    using Context = store::ManagedObjectContextPtr;
    // New unread mail in the Inbox, as a sync saves it (from a VIP when one is given).
    const auto arrive = [this](const Context& context, const QString& subject,
                               const std::shared_ptr<ManagedVIPContact>& from) {
        const auto account = TKExchangeAccount::findWithAccountId(store.account->accountId(), context);
        auto mail = MessageItem::insertInManagedObjectContext(context);
        mail->setItemId(u"arrived-"_s + subject);
        mail->setSubject(subject);
        mail->setThreadTopic(subject);
        mail->setConversationId(mail->itemId());
        mail->setDateTimeReceived(fnd::Date::now());
        mail->setExchangeAccount(account);
        mail->setParentFolder(Folder::findExistingFolderWithId(u"inbox"_s, account));
        mail->setVipContact(from);
    };
    struct Case {
        const char* name;
        std::function<void(const Context&)> work;
        bool reloads;
        QStringList rows;
        unsigned long unread;
        bool emptyState = false;
    };
    const Case cases[] = {
        {"a VIP's mail read",
         [&](const Context& c) { message(c, u"From Carol"_s)->setIsReadValue(true); },
         true,
         {u"From Carol"_s, u"From Dan"_s},
         1},
        {"other mail read",
         [&](const Context& c) { message(c, u"Other mail"_s)->setIsReadValue(true); },
         false,
         {u"From Carol"_s, u"From Dan"_s},
         1},
        {"other mail arriving",
         [&](const Context& c) { arrive(c, u"Newsletter"_s, nullptr); },
         false,
         {u"From Carol"_s, u"From Dan"_s},
         1},
        {"mail linked to a VIP",
         [&](const Context& c) { message(c, u"Not a VIP"_s)->setVipContact(vip(c, u"From Dan"_s)); },
         true,
         {u"From Carol"_s, u"From Dan"_s, u"Not a VIP"_s},
         2},
        {"a VIP's mail arriving",
         [&](const Context& c) { arrive(c, u"Dan again"_s, vip(c, u"From Dan"_s)); },
         true,
         {u"Dan again"_s, u"From Carol"_s, u"From Dan"_s, u"Not a VIP"_s},
         3},
        {"a VIP's mail deleted",
         [&](const Context& c) { c->deleteObject(message(c, u"From Dan"_s)); },
         true,
         {u"Dan again"_s, u"From Carol"_s, u"Not a VIP"_s},
         2},
        {"a VIP deleted",
         [&](const Context& c) { c->deleteObject(vip(c, u"Dan again"_s)); },
         true,
         {u"From Carol"_s},
         0},
        {"the last VIP deleted",
         [&](const Context& c) { c->deleteObject(vip(c, u"From Carol"_s)); },
         true,
         {},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = reloadsLogged();
        store.onWorker(c.work);
        testsupport::drainMainQueue();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return subjects() == c.rows && titleCount() == NavigationItemTitleControl::countText(c.unread) &&
                   splashShown() == c.emptyState && ui::Animation::runningCount() == 0;
        })) << subjects().join(u", "_s).toStdString()
            << " / count " << titleCount().toStdString();
        EXPECT_EQ(reloadsLogged(), before + (c.reloads ? 1 : 0));
    }
    saveScreenshot(u"mail_list_vip_last_deleted_elsewhere_phone"_s);
}

// While the strip shows one contact's mail, a VIP deleted elsewhere changes none of the rows but the
// title's count of all unread VIP mail; in the four looks.
TEST_F(MailListVip, AVipDeletedElsewhereRecountsTheTitleWhileTheStripShowsAnother) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        const auto carol = makeVip(u"Carol"_s, u"From Carol"_s);
        makeVip(u"Dan"_s, u"From Dan"_s);
        showVipList();
        strip->chosen = carol;
        strip->selectedOne(carol);
        window->layoutIfNeeded();
        ASSERT_EQ(subjects(), QStringList{u"From Carol"_s});
        ASSERT_EQ(titleCount(), NavigationItemTitleControl::countText(2));
        const size_t before = reloadsLogged();
        store.onWorker([](const store::ManagedObjectContextPtr& context) {
            context->deleteObject(vip(context, u"From Dan"_s));
        });
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return titleCount() == NavigationItemTitleControl::countText(1);
        })) << titleCount().toStdString();
        EXPECT_EQ(subjects(), QStringList{u"From Carol"_s});
        EXPECT_EQ(list->titleView()->minorLabel()->text(), u"Carol"_s);
        EXPECT_EQ(reloadsLogged(), before + 1);
        testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; });
        saveScreenshot(u"mail_list_vip_one_contact_after_delete_elsewhere_"_s + look.name());
        strip->chosen.reset();
        list.reset();
        navigation.reset();
    }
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
