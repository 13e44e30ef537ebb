// The account entity: insertion defaults, creation, lookups, capability tests, the mail filter,
// addresses and the analytics values.
#include "../management/ManagementTestSupport.h"
#include "StoreTestSupport.h"
#include "mail/MessageItem.h"
#include "management/credentials/SecureCredentialManager.h"
#include "store/ListenerServiceItem.h"
#include "store/ManagedObjectSMTPAddress.h"
#include "store/_ManagedObjectCustomMeeting.h"

#include <QtCore/QUuid>

namespace account_tests {

using namespace localstoretest;

namespace {

// Type and exact match are kept apart because "lotus traveler" counts as type 1 and yet
// isLotusNotesServer is false for it.
struct ServerTypeCase {
    const char* serverType;
    unsigned type;
    bool lotusExactly;
};

// The commands are one comma-separated text, as the account stores them.
struct CommandsCase {
    const char* serverType;
    const char* commands;
    bool smart;
};

// The two capabilities have separate version limits, so each row states both.
struct VersionCase {
    const char* version;
    bool requiresResponse;
    bool freeBusy;
};

// The values are texts because both the account and the policy hold them that way. An empty text
// means that side sets nothing.
struct FilterCase {
    const char* stored;
    const char* maximum;
    const char* effective;
};

} // namespace

TEST_F(LocalStoreTest, NewAccountsGetTheirDefaults) {
    const auto main = mainContext();
    const auto account = TKExchangeAccount::insertInManagedObjectContext(main);
    ASSERT_TRUE(account);
    // QUuid::fromString gives a null id for malformed text, so this checks the format of the
    // account id and not just its presence.
    EXPECT_FALSE(QUuid::fromString(account->accountId()).isNull());
    EXPECT_EQ(account->calendarNotificationSoundName(), QStringLiteral("default.caf"));
    // QString compares null and empty as equal, so the isNull check that follows is what proves
    // the value was really set to an empty text.
    EXPECT_EQ(account->emailNotificationSoundName(), QStringLiteral(""));
    EXPECT_FALSE(account->emailNotificationSoundName().isNull());
    EXPECT_EQ(account->calendarWorkWeekStartsOnDayValue(), 2);
    // Unmanaged: the mail-notification policy is off.
    EXPECT_EQ(account->showEmailNotificationSettingsValue(), 2);
    // A second insertion must draw its own id, because accounts and their stored passwords are
    // looked up by it.
    EXPECT_NE(TKExchangeAccount::insertInManagedObjectContext(main)->accountId(), account->accountId());
}

TEST_F(LocalStoreTest, TheMailNotificationPolicyDecidesTheNotificationDefault) {
    mgmttest::ManagementBundle bundle;
    bundle.install();
    bundle.setData(
        QJsonObject{{QStringLiteral("policies"),
                     QJsonObject{{QStringLiteral("defaultEmailNotification"), QStringLiteral("true")}}}});
    // The policy value is the text "true", not a JSON boolean. It turns the default from 2, as in
    // the unmanaged case above, into 0. The data must be set before the insertion, which is when
    // the default is chosen.
    EXPECT_EQ(
        TKExchangeAccount::insertInManagedObjectContext(mainContext())->showEmailNotificationSettingsValue(),
        0);
}

TEST_F(LocalStoreTest, CreatingAnAccountStoresItsValuesAndThePassword) {
    const auto main = mainContext();
    // Taken before the creation, so that the login date can be checked against a lower bound
    // without knowing the exact moment.
    const auto before = fnd::Date::now();
    const auto account = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.com"), QStringLiteral("https"), 8443, QStringLiteral("jdoe"),
        QStringLiteral("CORP"), QStringLiteral("secret"), true, QStringLiteral("Regards"), main);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->hostName(), QStringLiteral("mail.example.com"));
    EXPECT_EQ(account->easTransport(), QStringLiteral("https"));
    EXPECT_EQ(account->hostPortValue(), 8443);
    EXPECT_EQ(account->exchangeUsername(), QStringLiteral("jdoe"));
    EXPECT_EQ(account->domain(), QStringLiteral("CORP"));
    EXPECT_TRUE(account->acceptAllSslCertificatesValue());
    EXPECT_TRUE(account->appendSignatureValue());
    EXPECT_EQ(account->signature(), QStringLiteral("Regards"));
    EXPECT_EQ(account->fileAttachmentSortKey(), QStringLiteral("dateTimeReceived"));
    // The comparison is with a filled optional, so an order that was left unset would fail, not
    // just an ascending one.
    EXPECT_EQ(account->fileAttachmentsSortOrderAscending(), std::optional<bool>(false));
    ASSERT_TRUE(account->lastLoginDate());
    EXPECT_GE(*account->lastLoginDate(), before);
    // Fails only for an account that has changes and is also persisted; creation alone must not
    // save it.
    EXPECT_FALSE(account->hasChanges() && ManagedObjectUtilities::isPersisted(account));

    fnd::Error error;
    // The password is fetched from the credential manager by account id, not read from the entity,
    // so the id is the sole link between the two.
    EXPECT_EQ(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                  account->accountId(), &error),
              QStringLiteral("secret"));
    // The password never reaches the store file.
    ASSERT_TRUE(main->save());
    // Confirms that the save wrote the account's row, so the search for the password then looks at
    // a store that holds the account.
    const auto rows =
        query(QStringLiteral("SELECT COUNT(*) FROM ExchangeAccount WHERE hostName = 'mail.example.com'"));
    EXPECT_EQ(rows, (std::vector<QStringList>{{QStringLiteral("1")}}));
    EXPECT_FALSE(fnd::FileManager::readData(storePath()).valueOr(QByteArray()).contains("secret"));
}

TEST_F(LocalStoreTest, CreatingWithoutPasswordOrSignature) {
    const auto account = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.com"), QStringLiteral("http"), 80, QStringLiteral("jdoe"), QString(),
        QString(), false, QString(), mainContext());
    ASSERT_TRUE(account);
    EXPECT_FALSE(account->appendSignatureValue());
    // A null signature is stored as an empty text. As null and empty compare equal, the next check
    // is needed to tell them apart.
    EXPECT_EQ(account->signature(), QStringLiteral(""));
    EXPECT_FALSE(account->signature().isNull());
    fnd::Error error;
    // With no password given, the lookup for this id yields an empty text.
    EXPECT_TRUE(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                    account->accountId(), &error)
                    .isEmpty());
}

TEST_F(LocalStoreTest, AccountLookups) {
    const auto main = mainContext();
    const auto older = makeAccount(main, QStringLiteral("older"));
    // An hour in the past puts this account behind the other in login order, so
    // lastLoggedOnAccountWithContext has a definite answer.
    older->setLastLoginDate(fnd::Date::now().addingTimeInterval(-3600));
    older->setExchangeUsername(QStringLiteral("Alice"));
    older->setHasPendingReRegistrationValue(true);
    const auto newer = makeAccount(main, QStringLiteral("newer"));
    ASSERT_TRUE(main->save());

    // The lookups run in a second context, so the accounts must be saved first, and results are
    // compared by objectID instead of by object.
    const auto context = ManagedObjectContextUtils::createContext();
    EXPECT_EQ(TKExchangeAccount::findWithAccountId(older->accountId(), context)->objectID(),
              older->objectID());
    // A null, an empty and an unknown id all find nothing; none of them may match an arbitrary
    // account.
    EXPECT_FALSE(TKExchangeAccount::findWithAccountId(QString(), context));
    EXPECT_FALSE(TKExchangeAccount::findWithAccountId(QStringLiteral(""), context));
    EXPECT_FALSE(TKExchangeAccount::findWithAccountId(QStringLiteral("unknown"), context));
    EXPECT_EQ(TKExchangeAccount::lastLoggedOnAccountWithContext(context)->objectID(), newer->objectID());
    EXPECT_EQ(TKExchangeAccount::allAccountsInManagedObjectContext(context)->size(), 2u);
    EXPECT_EQ(TKExchangeAccount::countOfAccountsInManagedObjectContext(context), 2);
    // This lookup respects letter case: "Alice" is found and "alice" is not.
    // isSameServerAndUserAs, tested below, ignores case, so the two can't replace each other.
    EXPECT_TRUE(TKExchangeAccount::accountExistsForUsername(QStringLiteral("Alice"), context));
    EXPECT_FALSE(TKExchangeAccount::accountExistsForUsername(QStringLiteral("alice"), context));
    EXPECT_TRUE(TKExchangeAccount::hasPendingRegistrationForAccountId(older->accountId(), context));
    EXPECT_FALSE(TKExchangeAccount::hasPendingRegistrationForAccountId(newer->accountId(), context));
    // An unknown id answers false, the same as an account with no pending registration.
    EXPECT_FALSE(TKExchangeAccount::hasPendingRegistrationForAccountId(QStringLiteral("unknown"), context));

    // Accounts exist in the store, but none is current until the user manager is given an id. The
    // lookup then turns that id into an object of the context passed in.
    EXPECT_FALSE(TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context));
    TKUserManager::sharedInstance().setLoggedOnAccountId(older->accountId());
    EXPECT_EQ(TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context)->objectID(),
              older->objectID());
}

// A new set-up replaces an earlier account only when server and user are the same: the endpoint
// (host, transport, port, path) and the user (name, domain), letter case aside.
TEST_F(LocalStoreTest, SameServerAndUserComparesTheEndpointAndTheUser) {
    struct Case {
        const char* host;
        const char* transport;
        qint32 port;
        const char* path;
        const char* user;
        const char* domain;
        bool same;
    };
    // The first row is the base, and the second differs from it in letter case alone. The rows
    // after that change one field each, so a field left out of the comparison fails its own row.
    // The last row empties both user and domain.
    const std::vector<Case> cases = {
        {"mail.example.com", "https", 443, "/Microsoft-Server-ActiveSync", "jdoe", "CORP", true},
        {"MAIL.Example.com", "HTTPS", 443, "/microsoft-server-activesync", "JDoe", "corp", true},
        {"mail2.example.com", "https", 443, "/Microsoft-Server-ActiveSync", "jdoe", "CORP", false},
        {"mail.example.com", "http", 443, "/Microsoft-Server-ActiveSync", "jdoe", "CORP", false},
        {"mail.example.com", "https", 8443, "/Microsoft-Server-ActiveSync", "jdoe", "CORP", false},
        {"mail.example.com", "https", 443, "/SOGo/Microsoft-Server-ActiveSync", "jdoe", "CORP", false},
        {"mail.example.com", "https", 443, "/Microsoft-Server-ActiveSync", "bob", "CORP", false},
        {"mail.example.com", "https", 443, "/Microsoft-Server-ActiveSync", "jdoe", "OTHER", false},
        {"mail.example.com", "https", 443, "/Microsoft-Server-ActiveSync", "jdoe", "", false},
        {"mail.example.com", "https", 443, "/Microsoft-Server-ActiveSync", "", "", false},
    };
    const auto main = mainContext();
    // The path is set afterwards because the creation call takes no path argument.
    const auto make = [&](const Case& c) {
        auto account = TKExchangeAccount::createAccountWithHostname(
            QString::fromUtf8(c.host), QString::fromUtf8(c.transport), c.port, QString::fromUtf8(c.user),
            QString::fromUtf8(c.domain), QString(), false, QString(), main);
        account->setHostPath(QString::fromUtf8(c.path));
        return account;
    };
    // The loop builds the first row again, so the base is compared with a separate account of
    // equal values and not with itself.
    const auto base = make(cases.front());
    for (const Case& c : cases) {
        const auto other = make(c);
        // Asked in both directions, since a comparison that skipped fields empty on one side could
        // give different answers, for example for the row with an empty domain.
        EXPECT_EQ(base->isSameServerAndUserAs(*other), c.same)
            << c.host << " " << c.port << " " << c.path << " " << c.user << " " << c.domain;
        EXPECT_EQ(other->isSameServerAndUserAs(*base), c.same) << "both ways";
    }
    // Two client-certificate set-ups (no user name, no domain) of one server are the same.
    EXPECT_TRUE(make(cases.back())->isSameServerAndUserAs(*make(cases.back())));
}

TEST_F(LocalStoreTest, ServerTypes) {
    // An empty server type counts as type 0, Exchange. Type 1 is also given for a lower-case
    // "lotus traveler", while the exact test accepts just the "Lotus-Domino" row.
    const ServerTypeCase cases[] = {{"Microsoft-IIS/10.0", 0, false},
                                    {"Lotus-Domino", 1, true},
                                    {"lotus traveler", 1, false},
                                    {"", 0, false}};
    // One account serves all rows, so each answer has to follow the server type as it is now, not
    // one worked out earlier.
    const auto account = makeAccount(mainContext());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverType);
        account->setServerType(QString::fromUtf8(c.serverType));
        EXPECT_EQ(account->activeSyncServerType(), c.type);
        EXPECT_EQ(account->isLotusNotesServer(), c.lotusExactly);
        // Server-side search and the type's name both follow from the type, so they agree with the
        // type column and not with the exact match.
        EXPECT_EQ(account->accountSupportsServerSideSearch(), c.type == 0);
        EXPECT_EQ(account->easServerTypeAsString(), c.type == 0
                                                        ? QStringLiteral("ActiveSyncServerTypeExchange")
                                                        : QStringLiteral("ActiveSyncServerTypeLotusNotes"));
    }
}

TEST_F(LocalStoreTest, SmartOperationsNeedAWholeCommandName) {
    // Either command is enough, at any place in the list. "SmartReplyX" contains "SmartReply" but
    // is a different command, so a plain substring search would fail that row. The Lotus row lists
    // both commands and is still refused: the server type outweighs the list.
    const CommandsCase cases[] = {
        {"Microsoft-IIS/10.0", "Sync,SmartReply,SendMail", true},
        {"Microsoft-IIS/10.0", "SmartForward", true},
        {"Microsoft-IIS/10.0", "Sync,SmartReplyX,SendMail", false},
        {"Microsoft-IIS/10.0", "", false},
        {"Lotus-Domino", "Sync,SmartReply,SmartForward", false},
    };
    const auto account = makeAccount(mainContext());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        account->setServerType(QString::fromUtf8(c.serverType));
        account->setSupportedCommands(QString::fromUtf8(c.commands));
        EXPECT_EQ(account->accountSupportsSmartOperations(), c.smart);
    }
}

TEST_F(LocalStoreTest, ProtocolVersionCapabilities) {
    // The need for a response ends between 14.0 and 14.1, and free/busy begins between 12.1 and
    // 14.0, so 14.0 has both. Compared as text, "2.5" would sort after "14.1" and get both answers
    // wrong, so that row requires a comparison by number.
    const VersionCase cases[] = {{"14.0", true, true},
                                 {"12.1", true, false},
                                 {"14.1", false, true},
                                 {"2.5", true, false},
                                 {"16.1", false, true}};
    const auto account = makeAccount(mainContext());
    account->setServerType(QStringLiteral("Microsoft-IIS/10.0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        account->setEasVersion(QString::fromUtf8(c.version));
        EXPECT_EQ(account->accountRequiresCalendarInvitationResponse(), c.requiresResponse);
        EXPECT_EQ(account->accountSupportsFreeBusyAvailability(), c.freeBusy);
    }
    // The version is still 16.1 from the last row, which supports free/busy on Exchange, so the
    // server type alone switches it off.
    account->setServerType(QStringLiteral("Lotus-Domino"));
    EXPECT_FALSE(account->accountSupportsFreeBusyAvailability());
}

TEST_F(LocalStoreTest, TheMailFilterIsLoweredToThePolicyMaximum) {
    mgmttest::ManagementBundle bundle;
    bundle.install();
    // 0 stands for no limit on either side. Stored as 0 it is lowered to the maximum 5, while a
    // maximum of 0 leaves 6 as it is. Otherwise the smaller value wins, as with 3 under 5. An
    // empty stored value takes the maximum, and an empty maximum changes nothing.
    const FilterCase cases[] = {
        {"0", "5", "5"}, {"3", "5", "3"}, {"6", "0", "6"}, {"", "4", "4"}, {"2", "", "2"}};
    const auto account = makeAccount(mainContext());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.maximum);
        // The policy is replaced on each pass while the account stays the same, so the limit has
        // to be read at the time of the call.
        bundle.setData(
            QJsonObject{{QStringLiteral("policies"),
                         QJsonObject{{QStringLiteral("maxSyncInterval"), QString::fromUtf8(c.maximum)}}}});
        // The primitive setter stores the value alone. setEmailSyncFilter would also touch the
        // notification date, as the next test shows.
        account->setPrimitiveEmailSyncFilter(QString::fromUtf8(c.stored));
        // The limit is applied on reading and is not written back, so the user's own choice takes
        // effect again once the policy allows it.
        EXPECT_EQ(account->emailSyncFilter(), QString::fromUtf8(c.effective));
        EXPECT_EQ(account->primitiveEmailSyncFilter(),
                  QString::fromUtf8(c.stored)); // reading changes nothing
    }
}

TEST_F(LocalStoreTest, AFirstFilterChangeTakesTheNewestMessageAsNotificationThreshold) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    const auto newest = fnd::Date::fromTimeIntervalSince1970(1'700'000'000);
    // The newest message is the second of three, so taking the first or the last one inserted
    // would give a wrong date.
    for (const double offset : {-7200.0, 0.0, -60.0}) {
        auto message = _MessageItem::insertInManagedObjectContext(main);
        message->setExchangeAccount(account);
        message->setDateTimeReceived(newest.addingTimeInterval(offset));
    }
    // A message of another account does not count.
    auto foreign = _MessageItem::insertInManagedObjectContext(main);
    foreign->setExchangeAccount(makeAccount(main));
    // An hour later than the account's own newest message, so a search across all accounts would
    // return this date instead.
    foreign->setDateTimeReceived(newest.addingTimeInterval(3600));
    ASSERT_TRUE(main->save());

    EXPECT_EQ(account->mostRecentMessageDate(), newest);
    // No threshold is set yet, so this first change takes the date of the newest message. The log
    // line confirms that it happened once.
    account->setEmailSyncFilter(QStringLiteral("3"));
    EXPECT_EQ(account->lastNotificationDate(), newest);
    EXPECT_EQ(account->primitiveEmailSyncFilter(), QStringLiteral("3"));
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Setting lastNotificationDate to ")).size(),
              1u);

    // With a threshold, only the filter changes.
    const auto threshold = newest.addingTimeInterval(-86400);
    // A day before the newest message, so a threshold taken again from the messages would differ
    // visibly from the one set here.
    account->setLastNotificationDate(threshold);
    account->setEmailSyncFilter(QStringLiteral("5"));
    EXPECT_EQ(account->lastNotificationDate(), threshold);
    EXPECT_EQ(account->primitiveEmailSyncFilter(), QStringLiteral("5"));

    // Without messages there is nothing to take.
    const auto empty = makeAccount(main);
    // The account has no messages, so the filter change must leave the date unset and not fall
    // back to some default.
    empty->setEmailSyncFilter(QStringLiteral("2"));
    EXPECT_FALSE(empty->lastNotificationDate());
}

TEST_F(LocalStoreTest, APrimaryAddressInOtherLetterCaseLeavesOneRow) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    account->setPrimarySMTPAddress(QStringLiteral("Jane.Doe@Example.com"));
    ASSERT_TRUE(main->save());

    // The spelling of the primary address changes, but the address row keeps the first one, as the
    // query at the end shows. The address is therefore held apart from the rows, and code that
    // compares the two must ignore letter case.
    account->setPrimarySMTPAddress(QStringLiteral("jane.doe@example.COM"));
    EXPECT_EQ(account->primarySMTPAddress(), QStringLiteral("jane.doe@example.COM"));
    // The refused row is still in the context until the save, without account.
    auto other = ManagedObjectSMTPAddress::insertInManagedObjectContext(main);
    other->setSmtpAddress(QStringLiteral("jd@example.com"));
    account->addSmtpAddressesObject(other);
    ASSERT_TRUE(main->save());
    // Two in memory and two in the store: the first address and the alias. The refused row would
    // have made a third.
    EXPECT_EQ(account->smtpAddresses().size(), 2u);
    EXPECT_EQ(query(QStringLiteral("SELECT smtpAddress FROM ManagedObjectSMTPAddress ORDER BY smtpAddress")),
              (std::vector<QStringList>{{QStringLiteral("Jane.Doe@Example.com")},
                                        {QStringLiteral("jd@example.com")}}));
}

TEST_F(LocalStoreTest, AddressRowsWithoutAccountGoAtTheNextSave) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    // Setting the primary address also creates a row tied to the account, which is why one row
    // remains after the save has dropped the loose one.
    account->setPrimarySMTPAddress(QStringLiteral("a@example.com"));
    auto loose = ManagedObjectSMTPAddress::insertInManagedObjectContext(main);
    loose->setSmtpAddress(QStringLiteral("loose@example.com"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ManagedObjectSMTPAddress")),
              (std::vector<QStringList>{{QStringLiteral("1")}}));

    // A row deleted by hand is not deleted a second time by its own rule.
    const auto row = account->smtpAddresses().front();
    // A deleted row can lose its account as well, which is the very condition for the automatic
    // removal. The save must still succeed and leave no row.
    main->deleteObject(row);
    ASSERT_TRUE(main->save());
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ManagedObjectSMTPAddress")),
              (std::vector<QStringList>{{QStringLiteral("0")}}));
}

TEST_F(LocalStoreTest, AddressMatching) {
    const auto account = makeAccount(mainContext());
    account->setPrimarySMTPAddress(QStringLiteral("Jane@Example.com"));
    auto alias = ManagedObjectSMTPAddress::insertInManagedObjectContext(mainContext());
    alias->setSmtpAddress(QStringLiteral("j.doe@example.com"));
    account->addSmtpAddressesObject(alias);

    // Blanks and line breaks around the address are trimmed and letter case is ignored, so this
    // text equals the primary address. The next check does the same for an alias that exists just
    // as an address row.
    EXPECT_TRUE(account->isAssociatedWithSMTPAddress(QStringLiteral("  jane@EXAMPLE.com\n")));
    EXPECT_TRUE(account->isAssociatedWithSMTPAddress(QStringLiteral("J.Doe@example.com")));
    EXPECT_FALSE(account->isAssociatedWithSMTPAddress(QStringLiteral("someone@example.com")));
    // An empty text, or one that is empty after trimming, matches nothing.
    EXPECT_FALSE(account->isAssociatedWithSMTPAddress(QStringLiteral("")));
    EXPECT_FALSE(account->isAssociatedWithSMTPAddress(QStringLiteral(" \t ")));
}

TEST_F(LocalStoreTest, SMimeSwitches) {
    const auto account = makeAccount(mainContext());
    account->setSmimeSignMessagesValue(true);
    account->setSmimeEncryptMessagesValue(true);
    // Both single switches are on, but neither counts until S/MIME as a whole is enabled for the
    // account.
    EXPECT_FALSE(account->isSMimeOperationEnabled(1));
    account->setSmimeEnabledValue(true);
    EXPECT_TRUE(account->isSMimeOperationEnabled(1));
    EXPECT_TRUE(account->isSMimeOperationEnabled(2));
    // The argument names one operation: 1 signs and 2 encrypts. A 3 is refused even with both
    // switches on, unlike the purpose type in certificate validation, where 3 asks for both.
    EXPECT_FALSE(account->isSMimeOperationEnabled(0));
    EXPECT_FALSE(account->isSMimeOperationEnabled(3));
    // The two switches are independent: turning encryption off leaves signing on.
    account->setSmimeEncryptMessagesValue(false);
    EXPECT_TRUE(account->shouldSignOutgoingMessages());
    EXPECT_FALSE(account->shouldEncryptOutgoingMessages());
}

TEST_F(LocalStoreTest, WorkWeekStart) {
    const auto account = makeAccount(mainContext());
    // These are the start days that are accepted, and they come back unchanged.
    for (const int day : {1, 2, 7}) {
        account->setCalendarWorkWeekStartsOnDayValue(day);
        EXPECT_EQ(account->initialWorkWeekStartsOnDay(), day);
    }
    account->setCalendarWorkWeekStartsOnDayValue(3);
    // An unsupported day such as 3 is replaced by 2 in the answer, the same as the default of a
    // new account. The stored value stays 3, so reading does not repair the account.
    EXPECT_EQ(account->initialWorkWeekStartsOnDay(), 2);
    EXPECT_EQ(account->calendarWorkWeekStartsOnDayValue(), 3);
    // One line for one read of the invalid day; the raw getter and the valid days add none.
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  QStringLiteral("Invalid start day retrieved from exchange account: 3"))
                  .size(),
              1u);
}

TEST_F(LocalStoreTest, AnalyticsValues) {
    const auto main = mainContext();
    const auto plain = makeAccount(main);
    // An account with no address, version or server type set still reports key 4. The other values
    // are left out, not sent empty.
    EXPECT_EQ(plain->customDimensions().keys(), QStringList{QStringLiteral("4")});

    const auto full = makeAccount(main);
    full->setPrimarySMTPAddress(QStringLiteral("Jane@Example.COM"));
    full->setEasVersion(QStringLiteral("16.1"));
    full->setServerType(QStringLiteral("Lotus-Domino"));
    // Just the domain of the address is reported, in lower case, so the part that names the person
    // stays out of the analytics.
    EXPECT_EQ(full->customDimensions().value(QStringLiteral("1")), QStringLiteral("example.com"));

    // The result keeps the order of the accounts passed in, which is why index 0 is the plain one.
    // Its missing version leaves out the key, while the other account has both version and server
    // type.
    const auto details = TKExchangeAccount::analyticsEASDetailsForAccounts({plain, full});
    ASSERT_EQ(details.size(), 2);
    EXPECT_FALSE(details[0].toMap().contains(QStringLiteral("EASVersion")));
    EXPECT_EQ(details[1].toMap().value(QStringLiteral("EASVersion")), QStringLiteral("16.1"));
    EXPECT_EQ(details[1].toMap().value(QStringLiteral("EASServerType")),
              QStringLiteral("ActiveSyncServerTypeLotusNotes"));
}

TEST_F(LocalStoreTest, FoldersAndConferencesOfTheAccountInMemory) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    EXPECT_FALSE(account->inboxFolder());
    // Another folder is added before the inbox, so inboxFolder has to choose by type and can't
    // simply take the first one. Nothing is saved in this test, so the lookups must work on
    // unsaved objects.
    makeFolder(account, QStringLiteral("sent"), FolderTypeSentItems);
    const auto inbox = makeFolder(account, QStringLiteral("inbox"), FolderTypeInbox);
    EXPECT_EQ(account->inboxFolder(), inbox);
    EXPECT_EQ(account->folderWithId(QStringLiteral("inbox")), inbox);
    // Folder ids are compared exactly, letter case included.
    EXPECT_FALSE(account->folderWithId(QStringLiteral("INBOX")));

    // Two meetings share a title and differ in their details, so the title alone can't pick one.
    for (const auto& [title, details] :
         std::vector<std::pair<QString, QString>>{{QStringLiteral("Bridge"), QStringLiteral("+1 555 0100")},
                                                  {QStringLiteral("Bridge"), QStringLiteral("+1 555 0199")},
                                                  {QStringLiteral("Room"), QString()}}) {
        auto meeting = _ManagedObjectCustomMeeting::insertInManagedObjectContext(main);
        meeting->setTitle(title);
        meeting->setDetails(details);
        meeting->setExchangeAccount(account);
    }
    EXPECT_EQ(
        account->customMeetingsWithTitle(QStringLiteral("Bridge"), QStringLiteral("+1 555 0199")).size(), 1u);
    EXPECT_EQ(account->customMeetingsWithTitle(QStringLiteral("Room"), QString()).size(), 1u);
    // Null details match a meeting without details, as for "Room", and do not act as a wildcard:
    // both "Bridge" meetings have details, so none is returned.
    EXPECT_TRUE(account->customMeetingsWithTitle(QStringLiteral("Bridge"), QString()).empty());
}

} // namespace account_tests
