// The contact, VIP, suggestion and calendar lists over stored rows, and the directory results'
// watch on the local contacts that match them.
#include "ListTestSupport.h"
#include "LogCapture.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingRecurrence.h"
#include "calendar/NativeCalendarAccount.h"
#include "contacts/AutoSuggestListEntry.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "contacts/ManagedVIPContact.h"
#include "fetchcontrollers/calendar/CalendarFetchController.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "store/Settings.h"

#include <numeric>
#include <unicode/locid.h>

namespace contact_list_tests {

using namespace Qt::StringLiterals;
using listtest::ListTest;
using listtest::RecordingItemsView;

namespace {

// Reduces each row to one text, in fetched order, so that a comparison checks both which rows are
// there and how they are sorted. Directory results pass through the first branch as well, which
// the last test relies on. A row of a type not listed here adds nothing.
QStringList names(FetchResultsControllerAndDelegate& list) {
    QStringList out;
    for (const auto& o : list.fetchedObjects()) {
        // Contacts by first name: the model derives the display name from the names when saving.
        if (auto c = std::dynamic_pointer_cast<ManagedObjectContact>(o))
            out << c->firstName();
        else if (auto v = std::dynamic_pointer_cast<ManagedVIPContact>(o))
            out << v->contact()->firstName();
        else if (auto e = std::dynamic_pointer_cast<AutoSuggestListEntry>(o))
            out << e->displayName();
        else if (auto i = std::dynamic_pointer_cast<CalendarItem>(o))
            out << i->subject();
    }
    return out;
}

// Notes which object a row is drawn for and ignores the cell, so no real view is needed. The cast
// is unchecked: use it only with lists whose rows are ManagedObjectContact objects.
class CellRecorder : public FetchResultCellDelegate {
public:
    void configureCell(QObject*, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate&) override {
        configured << std::static_pointer_cast<ManagedObjectContact>(object)->firstName();
    }
    // Left empty, so a full reload adds nothing to configured; the counts in the last test come
    // from single rows being configured.
    void reloadData(FetchResultsItemsViewInsertDeleteMove*, FetchResultsControllerAndDelegate&) override {}
    QStringList configured;
};

} // namespace

TEST_F(ListTest, ContactSearchMatchesNamesAddressesAndTitlesAndFollowsTheSortSetting) {
    makeAccount();
    auto context = mainContext();
    // A second folder of the same account. Its one contact has the last name Abbot, which fits the
    // search, so its absence from the results shows that the list keeps to contacts_.
    auto other = Folder::createFolderWithDisplayName(u"other"_s, u"other"_s, u"0"_s, 9, u"0"_s, account_);
    struct Person {
        const char *display, *first, *last, *alias, *title, *email2, *firstLast, *lastFirst;
        bool elsewhere;
    };
    const Person people[] = {
        {"Zoë Ábel", "Zoë", "Ábel", "", "", "", "Zoë Ábel", "Ábel Zoë", false},
        {"Lab Worker", "Lab", "Worker", "", "Lab technician", "", "Lab Worker", "Worker Lab", false},
        {"Mail Only", "Mail", "Only", "", "", "x.AB@example.com", "Mail Only", "Only Mail", false},
        {"Abby Alias", "Q", "R", "Abby", "", "", "Abby Alias", "Alias Abby", false},
        {"Cab Alias", "S", "T", "Cab", "", "", "Cab Alias", "Alias Cab", false},
        {"Abbot Elsewhere", "U", "Abbot", "", "", "", "Abbot Elsewhere", "Elsewhere Abbot", true},
    };
    for (const auto& p : people) {
        auto c = ManagedObjectContact::insertInManagedObjectContext(context);
        c->setDisplayName(QString::fromUtf8(p.display));
        c->setFirstName(QString::fromUtf8(p.first));
        c->setLastName(QString::fromUtf8(p.last));
        c->setAlias(QString::fromUtf8(p.alias));
        c->setJobTitle(QString::fromUtf8(p.title));
        c->setEmail2Address(QString::fromUtf8(p.email2));
        c->setGroupSortNameFirstLast(QString::fromUtf8(p.firstLast));
        c->setGroupSortNameLastFirst(QString::fromUtf8(p.lastFirst));
        c->setFolder(p.elsewhere ? other : contacts_);
    }
    ASSERT_TRUE(context->save().ok());
    // Settings may recompute the sort names on save: compare with the stored ones.
    Settings::setContactsSortOrderFirstLast(false);

    // No items view and no section key: the list serves as a plain query, and the test reads its
    // rows after each performFetch.
    ContactFetchController list(u"contactLocalSearchResultsControllerCache"_s, nullptr, account_->accountId(),
                                contacts_, QString(), context);
    list.setSearchString(u"ab"_s);
    ASSERT_TRUE(list.performFetch().ok());
    QStringList found = names(list);
    // Sorted here because this step checks only which contacts match; their order is tested
    // further down.
    found.sort();
    EXPECT_EQ(found, (QStringList{u"Lab"_s, u"Mail"_s, u"Q"_s, u"Zoë"_s})); // Q: the alias Abby

    list.setSearchString(QString());
    ASSERT_TRUE(list.performFetch().ok());
    ASSERT_EQ(list.fetchRequest().sortDescriptors.front().key, u"groupSortNameLastFirst"_s);
    const QStringList lastFirst = names(list);
    Settings::setContactsSortOrderFirstLast(true);
    // Changing the setting does not alter a sort already made. This flag makes the next
    // performFetch build the descriptors again, and the first key then turns from
    // groupSortNameLastFirst to groupSortNameFirstLast.
    list.setNeedNewSortDescriptor(true);
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(list.fetchRequest().sortDescriptors.front().key, u"groupSortNameFirstLast"_s);
    // Asks only that the two orders differ, since the sort names stored by the save need not be
    // the ones written in the table.
    EXPECT_NE(names(list), lastFirst);

    // The contact list's sections follow each contact's index letter.
    ContactFetchController grouped(u"contactFetchControllerCache"_s, nullptr, account_->accountId(),
                                   contacts_, u"groupBy"_s, context);
    ASSERT_TRUE(grouped.performFetch().ok());
    ASSERT_FALSE(grouped.sections().empty());
    // Holds grouped by reference, so each call reads the sections of the latest fetch. Besides
    // returning the section names it checks that every row's group, worked out for the given name
    // order, is the name of the section it stands in. The inner list hides the helper function
    // names.
    const auto sectionNames = [&grouped](bool firstLast) {
        QStringList names;
        for (const auto* section : grouped.sections()) {
            names << section->name;
            for (const auto& o : section->objects)
                EXPECT_EQ(section->name, std::static_pointer_cast<ManagedObjectContact>(o)->groupByInOrder(
                                             firstLast, false));
        }
        return names;
    };
    const QStringList firstLastSections = sectionNames(true);
    // While the setting and the fetched sort agree, groupBy() without an explicit order has to
    // give the section name too. The check is not repeated after the setting is turned back below,
    // where the two differ for a while.
    for (const auto* section : grouped.sections())
        for (const auto& o : section->objects)
            EXPECT_EQ(section->name, std::static_pointer_cast<ManagedObjectContact>(o)->groupBy());

    // The order changed while the list stands: its sections keep to the sort in force until the
    // sort is made again, and then follow the new order with it.
    Settings::setContactsSortOrderFirstLast(false);
    // Fetched again on purpose without the flag: rows and sections must still come out in
    // first-last order although the setting now says last-first.
    ASSERT_TRUE(grouped.performFetch().ok());
    ASSERT_EQ(grouped.fetchRequest().sortDescriptors.front().key, u"groupSortNameFirstLast"_s);
    EXPECT_EQ(sectionNames(true), firstLastSections);
    grouped.setNeedNewSortDescriptor(true);
    ASSERT_TRUE(grouped.performFetch().ok());
    ASSERT_EQ(grouped.fetchRequest().sortDescriptors.front().key, u"groupSortNameLastFirst"_s);
    // sectionNames(false) also checks each row against the last-first grouping, so this covers
    // more than the section names being different.
    EXPECT_NE(sectionNames(false), firstLastSections);
}

// The contact list over its stored sort keys: its rows are in ICU's order (PyICU) of their sort
// names, for names with accents, case, CJK, none, or only digits or punctuation, in English and,
// with the store opened again in Swedish, in Swedish; each section is one run of rows and the
// names without a letter make the "#" section, last.
TEST_F(ListTest, TheContactListIsInIcuOrderOfItsSortNamesInTwoLanguages) {
    makeAccount();
    Settings::setContactsSortOrderFirstLast(true);
    // The three spellings of Emil Roux differ only in case and accents, so their order depends on
    // the finer levels of the collation. Other rows lack a first name, a last name or both, which
    // tests how a sort name is made from what is left.
    const std::pair<QString, QString> people[] = {
        {u"Zoë"_s, u"Åberg"_s},  {u"zoe"_s, u"Ek"_s},        {u"Åsa"_s, u"Öhman"_s},
        {u"Ärla"_s, QString()},  {u"Anders"_s, u"Olsson"_s}, {u"émile"_s, u"Roux"_s},
        {u"Emil"_s, u"roux"_s},  {u"ÉMILE"_s, u"Roux"_s},    {u"小龙"_s, u"李"_s},
        {u"芳"_s, u"王"_s},      {QString(), u"山田"_s},     {u"さくら"_s, QString()},
        {QString(), QString()},  {u"12345"_s, QString()},    {u"007"_s, u"Bond"_s},
        {u"#!?"_s, QString()},   {u"--"_s, u"--"_s},         {u"Ünal"_s, u"Uwe"_s},
        {u"Olof"_s, u"Ödman"_s}, {u"Oscar"_s, u"Zorn"_s}};
    auto context = mainContext();
    for (const auto& [first, last] : people) {
        auto c = ManagedObjectContact::insertInManagedObjectContext(context);
        c->setFirstName(first);
        c->setLastName(last);
        c->setFolder(contacts_);
        // Called after both names are set, because the sort names are derived from them; unlike
        // the first test, this one writes no sort names by hand.
        c->configureSortNames();
    }
    ASSERT_TRUE(context->save().ok());

    const qsizetype count = qsizetype(std::size(people));
    // Takes its context from mainContext() on every call, because the stack is replaced between
    // the two calls. The checks inside are EXPECT ones, since a fatal ASSERT needs a function that
    // returns void and this one returns the names.
    const auto listOrder = [this](const QString& language) {
        SCOPED_TRACE(language.toStdString());
        auto main = mainContext();
        // contacts_ was loaded through the first stack. Only its ID is carried over, and the
        // folder is looked up again in the context now in use.
        auto folder = std::static_pointer_cast<Folder>(main->objectWithID(contacts_->objectID()));
        EXPECT_TRUE(folder);
        ContactFetchController grouped(u"contactFetchControllerCache"_s, nullptr, account_->accountId(),
                                       folder, u"groupBy"_s, main);
        EXPECT_TRUE(grouped.performFetch().ok());
        QStringList sortNames, sectionNames;
        for (const auto* section : grouped.sections()) {
            sectionNames << section->name;
            for (const auto& o : section->objects) {
                const QString name =
                    std::static_pointer_cast<ManagedObjectContact>(o)->groupSortNameFirstLast();
                // Works in both directions: a sort name beginning with # outside the "#" section
                // fails, and so does any other name inside it.
                EXPECT_EQ(name.startsWith(u'#'), section->name == u"#"_s) << name.toStdString();
                sortNames << name;
            }
        }
        EXPECT_EQ(sortNames.size(), count);
        // removeDuplicates returns how many entries it removed. Zero means that no section name
        // comes back later in the list, so each section is a single run of rows.
        EXPECT_EQ(sectionNames.removeDuplicates(), 0) << sectionNames.join(u' ').toStdString();
        // value() gives an empty string for an index out of range, so a list without sections
        // fails this check instead of reading past the end.
        EXPECT_EQ(sectionNames.value(sectionNames.size() - 1), u"#"_s);
        std::vector<qsizetype> inOrder(size_t(sortNames.size()));
        // Fills in 0, 1, 2 and so on, the order of rows that are already sorted. If ICU wanted the
        // first two of three rows exchanged, it would answer 1, 0, 2 and the comparison would
        // fail.
        std::iota(inOrder.begin(), inOrder.end(), 0);
        EXPECT_EQ(testsupport::icuStandardOrder(sortNames, language), inOrder)
            << sortNames.join(u" | "_s).toStdString();
        return sortNames;
    };
    const QStringList english = listOrder(u"en_US"_s);

    // The store opened again in another language makes every key again.
    UErrorCode status = U_ZERO_ERROR;
    // Must come before the store is opened, because the keys are made for the language in force at
    // that moment. The default locale belongs to the whole process, so it is set to en_US again at
    // the end; the checks in between are not fatal and cannot skip that.
    icu::Locale::setDefault(icu::Locale("sv_SE"), status);
    // The old stack stops following saves before it is replaced. The new one opens the same
    // directory, so it finds the contacts saved above, and it becomes the shared instance before
    // it registers.
    stack_->unregisterForSaveMerges();
    stack_ = std::make_shared<StoreStack>(documents_.path());
    StoreStack::setSharedInstance(stack_);
    stack_->registerForSaveMerges();
    // Åsa, for one, stands among the A names in English but after Zoë in Swedish. An equal list
    // would mean that the old keys were still in use.
    EXPECT_NE(listOrder(u"sv_SE"_s), english); // Å, Ä and Ö after Z
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

TEST_F(ListTest, SuggestionsMatchEveryWordAndVipsFollowTheirOrder) {
    makeAccount();
    auto context = mainContext();
    const struct {
        const char *name, *email;
        int sent;
    } entries[] = {{"Anna Maria Smith", "anna@example.com", 1},
                   {"Maria Jones", "mj@example.com", 5},
                   {"Bob Marley", "bob@example.com", 3},
                   {"Carl Smith", "MARcus@example.com", 0}};
    for (const auto& e : entries) {
        auto entry = AutoSuggestListEntry::insertInManagedObjectContext(context);
        entry->setDisplayName(QString::fromUtf8(e.name));
        entry->setGroupSortName(QString::fromUtf8(e.name));
        entry->setEmailAddress(QString::fromUtf8(e.email));
        entry->setSendCountValue(e.sent);
        entry->setExchangeAccount(account_);
    }
    ASSERT_TRUE(context->save().ok());

    AutoSuggestFetchController suggestions(u"rxTokenFieldCacheName"_s, nullptr, QString(), 100, account_);
    suggestions.setSearchString(u"mar"_s);
    ASSERT_TRUE(suggestions.performFetch().ok());
    // Most sent first; a later word of the name, or the address, begins with the text.
    EXPECT_EQ(names(suggestions),
              (QStringList{u"Maria Jones"_s, u"Bob Marley"_s, u"Anna Maria Smith"_s, u"Carl Smith"_s}));
    // Surplus spaces and case do not matter, and every word must match, though not in the same
    // field: Carl Smith has "mar" in the address and "SMI" in the name. Maria Jones and Bob Marley
    // have no word beginning with "smi" and drop out.
    suggestions.setSearchString(u" mar   SMI "_s);
    ASSERT_TRUE(suggestions.performFetch().ok());
    EXPECT_EQ(names(suggestions), (QStringList{u"Anna Maria Smith"_s, u"Carl Smith"_s}));
    const auto unsectioned = AutoSuggestFetchController::sortArrayForSectionKey(QString());
    // A fatal check, because the next lines index the first element.
    ASSERT_EQ(unsectioned.size(), 2u);
    EXPECT_EQ(unsectioned[0].key, u"sendCount"_s);
    EXPECT_FALSE(unsectioned[0].ascending);
    EXPECT_EQ(AutoSuggestFetchController::sortArrayForSectionKey(u"groupBy"_s).size(), 1u);

    // The recipient field's list holds at most 100 entries.
    for (int i = 0; i < 110; ++i) {
        auto entry = AutoSuggestListEntry::insertInManagedObjectContext(context);
        entry->setDisplayName(u"Filler %1"_s.arg(i));
        entry->setEmailAddress(u"f%1@example.com"_s.arg(i));
        entry->setExchangeAccount(account_);
    }
    ASSERT_TRUE(context->save().ok());
    // An empty search leaves all entries as candidates: 4 from above and 110 fillers make 114,
    // which the limit of 100 given to the constructor cuts down.
    suggestions.setSearchString(QString());
    ASSERT_TRUE(suggestions.performFetch().ok());
    EXPECT_EQ(suggestions.count(), 100);

    // VIPs: by their order, searched over the linked contact.
    for (const auto& [name, order] : {std::pair{u"Second Vip"_s, 2}, std::pair{u"First Vip"_s, 1}}) {
        // The VIP with order 2 is inserted first, so a list that merely kept the order of
        // insertion would fail.
        auto contact = ManagedObjectContact::insertInManagedObjectContext(context);
        contact->setDisplayName(name);
        // Takes the first word, so "Second Vip" is stored as "Second", which is what names() reads
        // through the linked contact.
        contact->setFirstName(name.section(u' ', 0, 0));
        auto vip = ManagedVIPContact::insertInManagedObjectContext(context);
        vip->setContact(contact);
        vip->setAccount(account_);
        vip->setOrderIndexValue(order);
    }
    ASSERT_TRUE(context->save().ok());
    VIPContactFetchController vips(nullptr, account_);
    ASSERT_TRUE(vips.performFetch().ok());
    EXPECT_EQ(names(vips), (QStringList{u"First"_s, u"Second"_s}));
    // The VIP record has no name of its own here, so a match for "sec" can come only from its
    // contact.
    vips.setSearchString(u"sec"_s);
    ASSERT_TRUE(vips.performFetch().ok());
    EXPECT_EQ(names(vips), QStringList{u"Second"_s});
}

TEST_F(ListTest, CalendarListShowsDisplayableItemsOfTheAccountAndDeviceCalendars) {
    makeAccount();
    auto context = mainContext();
    auto device = NativeCalendarAccount::insertInManagedObjectContext(context);
    device->setCalendarIdentifier(u"device-1"_s);
    // Makes a one-hour item that starts the given number of hours after the epoch: 30 becomes
    // 108,000,000 ms, which is 06:00 UTC on the second day. It returns the item so that a caller
    // can change the one property its case is about.
    auto item = [&](const QString& subject, qint64 startHour) {
        auto i = CalendarItem::insertInManagedObjectContext(context);
        i->setSubject(subject);
        i->setStart(fnd::Date::fromMSecsSinceEpoch(startHour * 3600 * 1000));
        i->setEnd(fnd::Date::fromMSecsSinceEpoch((startHour + 1) * 3600 * 1000));
        i->setExchangeAccount(account_);
        return i;
    };
    item(u"later"_s, 30);
    item(u"sooner"_s, 10);
    // This item and the next two lie at hours 11 to 13, between "sooner" and "later", and each
    // differs from those in one property. If one were let through, it would show up in the middle
    // of the expected list.
    item(u"declined"_s, 11)->setResponseTypeValue(4);
    item(u"marked"_s, 12)->setIsMarkedForDeleteValue(true);
    auto series = item(u"series base"_s, 13);
    auto recurrence = MeetingRecurrence::insertInManagedObjectContext(context);
    series->setRecurrence(recurrence);
    auto onDevice = item(u"on the device"_s, 20);
    // item() attaches everything to the account, so that link is cleared here. The item is then
    // reachable through the device calendar alone and is missing from the first fetch.
    onDevice->setExchangeAccount(nullptr);
    onDevice->setNativeCalendarAccount(device);
    ASSERT_TRUE(context->save().ok());

    CalendarFetchController agenda(QString(), nullptr, u"startDateWithoutTime"_s, account_, {}, context);
    ASSERT_TRUE(agenda.performFetch().ok());
    EXPECT_EQ(names(agenda), (QStringList{u"sooner"_s, u"later"_s}));
    EXPECT_EQ(agenda.sections().size(), 2u); // two days
    agenda.setNativeCalendarAccounts({device});
    // Set before the fetch so that the filter is made again with the device calendar in it. The
    // item at hour 20 then falls between those at 10 and 30.
    agenda.setNeedNewPredicate(true);
    ASSERT_TRUE(agenda.performFetch().ok());
    EXPECT_EQ(names(agenda), (QStringList{u"sooner"_s, u"on the device"_s, u"later"_s}));
}

TEST_F(ListTest, DirectoryResultsRedrawWhenTheirLocalContactBecomesAVip) {
    makeAccount();
    auto context = mainContext();
    // The local contact and the directory result share an email address, which is what pairs them.
    // Their first names differ, so the recorder shows which of the two a row was drawn for.
    auto local = ManagedObjectContact::insertInManagedObjectContext(context);
    local->setFirstName(u"Ann Local"_s);
    local->setEmail1Address(u"ann@example.com"_s);
    local->setExchangeAccount(account_);
    local->setFolder(contacts_);
    auto result = ManagedObjectContactSearchResult::insertInManagedObjectContext(context);
    result->setFirstName(u"Ann (directory)"_s);
    result->setEmail1Address(u"ann@example.com"_s);
    result->setSearchUID(u"gal-1"_s);
    result->setExchangeAccount(account_);
    ASSERT_TRUE(context->save().ok());

    auto view = std::make_shared<RecordingItemsView>();
    auto cells = std::make_shared<CellRecorder>();
    // Held by a unique_ptr so that the test can destroy the list early and see that its
    // observation ends with it.
    auto list = std::make_unique<ContactSearchResultFetchController>(u"contactServerSearchControllerCache"_s,
                                                                     view, context);
    list->setCellDelegate(cells);
    list->setAccountID(account_->accountId());
    // The same text as the result's search UID, by which the list finds its rows.
    list->setSearchString(u"gal-1"_s);
    ASSERT_TRUE(list->performFetch().ok());
    EXPECT_EQ(names(*list), QStringList{u"Ann (directory)"_s});
    // Fetching alone observes nothing; observation starts when a result is reported changed.
    EXPECT_EQ(list->observationCount(), 0);

    // The result reported changed twice: its contact is observed once.
    for (const auto& title : {u"Engineer"_s, u"Manager"_s}) {
        result->setJobTitle(title);
        // Processed inside the loop so that the two titles arrive as two separate changes;
        // processed once after it, they would be reported together.
        context->processPendingChanges();
    }
    EXPECT_EQ(list->observationCount(), 1);
    EXPECT_EQ(list->localContactMonitored().value(local->objectID()), result->objectID());
    // The title changes may have drawn the row already, so counting starts afresh here.
    cells->configured.clear();

    // Becoming a VIP redraws the result's row; one VIP record for another does not.
    auto vip = ManagedVIPContact::insertInManagedObjectContext(context);
    vip->setAccount(account_);
    // The redraw is expected during this call: the check follows with no processing of pending
    // changes in between.
    local->setVipContact(vip);
    EXPECT_EQ(cells->configured, QStringList{u"Ann (directory)"_s});
    auto otherVip = ManagedVIPContact::insertInManagedObjectContext(context);
    local->setVipContact(otherVip);
    EXPECT_EQ(cells->configured.size(), 1);
    // Only a change between having a VIP record and having none counts. From none to vip made 1,
    // from vip to otherVip kept it at 1, and back to none makes 2.
    local->setVipContact(nullptr);
    EXPECT_EQ(cells->configured.size(), 2);

    // A new fetch ends every observation and forgets the pairs; so does the end of the list.
    ASSERT_TRUE(list->performFetch().ok());
    EXPECT_EQ(list->observationCount(), 0);
    EXPECT_TRUE(list->localContactMonitored().isEmpty());
    EXPECT_TRUE(list->searchResultObjectIDsForMonitoredContacts().isEmpty());
    // Changing the result again after the fetch shows that observation can start anew, and leaves
    // one observer in place for the list to remove when it is destroyed.
    result->setJobTitle(u"Director"_s);
    context->processPendingChanges();
    EXPECT_EQ(list->observationCount(), 1);
    list.reset();
    // Cleared after the list is gone, so that the last check sees only what the next change
    // causes. The contact has no VIP at this point, so setting one is a change that a remaining
    // observer would have answered with a redraw.
    cells->configured.clear();
    local->setVipContact(vip); // no observer left to call
    EXPECT_TRUE(cells->configured.isEmpty());
}

} // namespace contact_list_tests
