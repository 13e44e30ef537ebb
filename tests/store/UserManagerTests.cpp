// The logged-on user: refreshes from the management layer's user, change detection, observers and
// the lock that keeps the three fields consistent.
#include "../management/ManagementTestSupport.h"
#include "StoreTestSupport.h"
#include "util/StringUtils.h"

namespace user_manager_tests {

using namespace localstoretest;

namespace {

// Builds the nested shape the tests feed to the bundle: the name "bob" gives
// {"managedUserInformation": {"Username": "bob"}}.
QJsonObject managedUser(const QString& name) {
    return QJsonObject{
        {QStringLiteral("managedUserInformation"), QJsonObject{{QStringLiteral("Username"), name}}}};
}

} // namespace

// Two saved accounts, alice and bob, and one registered observer that counts its calls. Tests
// choose the managed user through bundle_.setData() and then call refresh(), which compares that
// user with what the manager holds.
class UserManagerTest : public LocalStoreTest {
protected:
    void SetUp() override {
        // The base set-up comes first: it creates the stack behind mainContext() and resets the
        // manager the observer is registered with.
        LocalStoreTest::SetUp();
        bundle_.install();
        const auto main = mainContext();
        alice_ = makeAccount(main, QStringLiteral("alice"));
        // Both accounts start with a login date in 2001, so a stamp set during the test is told
        // apart by comparing it with the time the test began.
        alice_->setLastLoginDate(fnd::Date::fromTimeIntervalSince1970(1'000'000'000));
        bob_ = makeAccount(main, QStringLiteral("bob"));
        bob_->setLastLoginDate(fnd::Date::fromTimeIntervalSince1970(1'000'000'000));
        // Saved here so that a later hasChanges() of false speaks for the login stamp alone, not
        // for leftovers of this set-up.
        ASSERT_TRUE(main->save());
        // The callback reads the manager while it is being notified, which records the account id
        // as it stands at that moment. It captures the fixture, so it must not be called after the
        // fixture is gone.
        observer_ = std::make_shared<const std::function<void()>>([this] {
            ++calls_;
            idSeenByObserver_ = manager().loggedOnAccountId();
        });
        manager().registerUserChangeNotificationBlock(observer_);
    }
    static TKUserManager& manager() { return TKUserManager::sharedInstance(); }
    void refresh() { manager().refreshLoggedOnUserInformationWithManagedObjectContext(mainContext()); }

    mgmttest::ManagementBundle bundle_;
    TKExchangeAccountPtr alice_;
    TKExchangeAccountPtr bob_;
    TKUserManager::UserChangeNotificationBlock observer_;
    int calls_ = 0;
    QString idSeenByObserver_;
};

// Takes the manager through three refreshes: from no user to alice, alice again, then bob. Only
// the first and last count as changes, so calls_ goes 1, 1, 2.
TEST_F(UserManagerTest, AFirstRefreshStampsTheAccountAndTellsTheObservers) {
    bundle_.setData(managedUser(QStringLiteral("alice")));
    const QString session = manager().sessionId();
    const auto before = fnd::Date::now();
    refresh();
    EXPECT_EQ(manager().loggedOnAccountId(), alice_->accountId());
    EXPECT_EQ(manager().loggedOnUsername(), QStringLiteral("alice"));
    EXPECT_NE(manager().sessionId(), session);
    EXPECT_EQ(calls_, 1);
    EXPECT_TRUE(idSeenByObserver_.isNull()); // observers run before the new id is stored
    EXPECT_GE(*alice_->lastLoginDate(), before);
    EXPECT_FALSE(mainContext()->hasChanges()); // the stamp was saved
    // Bob keeps his 2001 date: only the account of the user who logged on is stamped.
    EXPECT_LT(*bob_->lastLoginDate(), before);

    // The same user again: nothing but the name and id are stored again.
    const QString renewed = manager().sessionId();
    refresh();
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(manager().sessionId(), renewed);

    // Another user with an account: a change with a stamp.
    bundle_.setData(managedUser(QStringLiteral("bob")));
    refresh();
    EXPECT_EQ(calls_, 2);
    // The observer still sees alice's id although bob is already the managed user, because the id
    // is replaced after the notification.
    EXPECT_EQ(idSeenByObserver_, alice_->accountId());
    EXPECT_EQ(manager().loggedOnAccountId(), bob_->accountId());
    EXPECT_GE(*bob_->lastLoginDate(), before);
}

// A user without an account is still a user change: the name is stored, the session renewed and
// the observer called (once for alice, once for carol), but the id becomes null and alice's login
// date stays as it was.
TEST_F(UserManagerTest, AUserWithoutAccountEmptiesTheAccountId) {
    bundle_.setData(managedUser(QStringLiteral("alice")));
    refresh();
    const QString session = manager().sessionId();
    const auto aliceLogin = alice_->lastLoginDate();

    bundle_.setData(managedUser(QStringLiteral("carol")));
    refresh();
    EXPECT_TRUE(manager().loggedOnAccountId().isNull());
    EXPECT_EQ(manager().loggedOnUsername(), QStringLiteral("carol"));
    EXPECT_NE(manager().sessionId(), session);
    EXPECT_EQ(calls_, 2);
    EXPECT_EQ(alice_->lastLoginDate(), aliceLogin);
}

TEST_F(UserManagerTest, AManagementFailureChangesNothing) {
    bundle_.setData(managedUser(QStringLiteral("alice")));
    refresh();
    const QString session = manager().sessionId();
    // An object without the user information counts as a failed lookup, not as a logged-off user,
    // so the previous id, session and observer count must survive the refresh.
    bundle_.setData(QJsonObject{});
    refresh();
    EXPECT_EQ(manager().loggedOnAccountId(), alice_->accountId());
    EXPECT_EQ(manager().sessionId(), session);
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("invalid user context may be used")).size(),
              1u);
    // The check falls back to "no change" as well, and logs a message of its own, different from
    // the one refresh() logs.
    EXPECT_FALSE(manager().hasLoggedOnUserAccountChanged());
    EXPECT_EQ(
        testsupport::loggedLinesContaining(QStringLiteral("assuming that there was no user change!")).size(),
        1u);
}

TEST_F(UserManagerTest, ChangeDetectionLogsDigestsOnly) {
    bundle_.setData(managedUser(QStringLiteral("alice")));
    refresh();
    EXPECT_FALSE(manager().hasLoggedOnUserAccountChanged());
    bundle_.setData(managedUser(QStringLiteral("bob")));
    EXPECT_TRUE(manager().hasLoggedOnUserAccountChanged());
    const auto lines = testsupport::loggedLinesContaining(QStringLiteral("Current TekuMail username sha1="));
    // One line for each of the two checks so far; the refresh adds none. The assertion is fatal
    // because lines[1] is read next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].text.contains(StringUtils::sha256Hash(QStringLiteral("bob"))));
    EXPECT_TRUE(lines[1].text.endsWith(QStringLiteral("user changed = YES")));
    for (const auto& line : lines) {
        EXPECT_FALSE(line.text.contains(QStringLiteral("alice")));
        EXPECT_FALSE(line.text.contains(QStringLiteral("=bob")));
    }
    // An empty management name against a stored one is a change.
    bundle_.setData(managedUser(QStringLiteral("")));
    EXPECT_TRUE(manager().hasLoggedOnUserAccountChanged());
}

// With the bundle uninstalled the check answers false even though a name is stored, and the
// missing log line shows that it returned before comparing names.
TEST_F(UserManagerTest, UnmanagedNeverAsksTheManagementLayer) {
    bundle_.uninstall();
    manager().setLoggedOnUsername(QStringLiteral("alice"));
    EXPECT_FALSE(manager().hasLoggedOnUserAccountChanged());
    EXPECT_TRUE(
        testsupport::loggedLinesContaining(QStringLiteral("Current TekuMail username sha1=")).empty());
}

// With two matching accounts the lookup still returns one and logs the ambiguity once. Either id
// is accepted, so the test does not depend on the order in which the store returns them.
TEST_F(UserManagerTest, TwoAccountsOfOneUserTakeTheFirst) {
    bob_->setZulUserName(QStringLiteral("alice"));
    ASSERT_TRUE(mainContext()->save());
    const QString id = TKUserManager::getAccountIdForZulUsername(QStringLiteral("alice"), mainContext());
    EXPECT_TRUE(id == alice_->accountId() || id == bob_->accountId());
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  QStringLiteral("More than one account was found for a given username"))
                  .size(),
              1u);
    EXPECT_TRUE(TKUserManager::getAccountIdForZulUsername(QStringLiteral("nobody"), mainContext()).isNull());
}

TEST_F(UserManagerTest, ObserversAndDirectSetters) {
    // SetUp has already registered this same pointer; the second registration must not lead to a
    // second call.
    manager().registerUserChangeNotificationBlock(observer_);
    const QString session = manager().sessionId();
    manager().setLoggedOnAccountId(bob_->accountId());
    manager().setLoggedOnUsername(QStringLiteral("bob"));
    // The setters only store their values: unlike a refresh that finds a new user, they neither
    // renew the session nor call observers.
    EXPECT_EQ(manager().sessionId(), session);
    EXPECT_EQ(calls_, 0);
    manager().notifyUserChangeObservers();
    EXPECT_EQ(calls_, 1); // registered once
    // A single removal is enough, even after registering twice: the next notification leaves the
    // count at 1.
    manager().unregisterUserChangeNotificationBlock(observer_);
    manager().notifyUserChangeObservers();
    EXPECT_EQ(calls_, 1);
}

} // namespace user_manager_tests
