// The server policy of an account: the stored entity (values, application lists, the self-deleting
// orphan, the policy log file), the questions the sync, send and download paths ask of the account,
// the sync filters the policy lowers, and the attachment-size check before a send.
#include "LogCapture.h"
#include "SetupTestSupport.h"
#include "SqliteQuery.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/setup/ActiveSyncPolicyManager.h"
#include "logging/TvnLogFileManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "store/ActiveSyncPolicies.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/_ApprovedApplicationListEntry.h"

#include <QtCore/QFile>

namespace policies_test {

using namespace Qt::StringLiterals;

// An empty `fill` is tested first because calling an empty std::function throws
// std::bad_function_call. document() therefore gives a policy document with no field set by the
// test.
std::shared_ptr<PolicyEASProvisionDoc> document(std::function<void(PolicyEASProvisionDoc&)> fill = {}) {
    auto doc = std::make_shared<PolicyEASProvisionDoc>();
    if (fill)
        fill(*doc);
    return doc;
}

// Policies and accounts are made in the one context of the fixture's stack. A test that goes on to
// read the SQLite file has to save this context first, since the file is queried apart from it.
class Policies : public setuptestsupport::SetupTest {
protected:
    store::ManagedObjectContextPtr context() { return stack()->managedObjectContext(); }
    // A null filter leaves whatever the account was created with; the test is isNull(), so an
    // empty but non-null string would still be set. account(u"3"_s) sets the email filter and does
    // not touch the calendar filter.
    TKExchangeAccountPtr account(const QString& emailFilter = {}, const QString& calendarFilter = {}) {
        auto created = TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443,
                                                                    u"alice"_s, {}, {}, false, context());
        if (!emailFilter.isNull())
            created->setEmailSyncFilter(emailFilter);
        if (!calendarFilter.isNull())
            created->setCalendarSyncFilter(calendarFilter);
        return created;
    }
    // The log lies in a folder named by the account id under the logs root, so two accounts never
    // share a policy log.
    QString policyLogPath(const TKExchangeAccountPtr& owner) {
        return fnd::Paths::join(fnd::Paths::join(TvnLogFileManager::rootLogsDirectory(), owner->accountId()),
                                u"TvnLog_ActiveSyncPolicies.txt"_s);
    }
};

TEST_F(Policies, TheEntityKeepsTheDocumentAndReplacesItsListsWhole) {
    // Either missing argument yields no entity at all, instead of one without values or without a
    // context.
    EXPECT_FALSE(ActiveSyncPolicies::createFromPolicyParser(document(), nullptr));
    EXPECT_FALSE(ActiveSyncPolicies::createFromPolicyParser(nullptr, context()));

    auto policies = ActiveSyncPolicies::createFromPolicyParser(
        document([](PolicyEASProvisionDoc& d) {
            d.allowBluetooth = true;
            d.minDevicePasswordLength = 6;
            d.maxEmailBodyTruncationSize = -1;
            d.addHashToApprovedApplicationList(u"h1"_s);
            d.addHashToApprovedApplicationList(u"h2"_s);
            d.addApplicationNametoUnapprovedInROMApplicationList(u"Games"_s);
        }),
        context());
    ASSERT_TRUE(policies);
    EXPECT_EQ(policies->allowBluetooth(), true);
    EXPECT_EQ(policies->minDevicePasswordLength(), 6);
    // -1 is kept as an ordinary value here, distinct from unset. It is only when a truncation size
    // is asked for that it counts as no size, as QuestionsAskedOfTheAccount shows.
    EXPECT_EQ(policies->maxEmailBodyTruncationSize(), -1);
    // An unset value can be told apart through the plain getter, while the Value getter flattens
    // it to 0.
    EXPECT_FALSE(policies->maxAttachmentSize());
    EXPECT_EQ(policies->maxAttachmentSizeValue(), 0);
    EXPECT_EQ(policies->approvedApplicationList().size(), 2u);

    // The policy gets an account before the save because one without an account would be deleted
    // by that save, and the rest of the test still uses it.
    auto owner = account();
    owner->setActiveSyncPolicies(policies);
    ASSERT_TRUE(context()->save());
    // The second document names nothing but h3, and what it leaves out is cleared instead of
    // merged: allowBluetooth goes from true to unset, {h1, h2} becomes {h3}, and the list that
    // held Games becomes empty.
    policies->populateFromPolicyParser(
        *document([](PolicyEASProvisionDoc& d) { d.addHashToApprovedApplicationList(u"h3"_s); }));
    ASSERT_TRUE(context()->save());
    EXPECT_FALSE(policies->allowBluetooth());
    std::vector<QString> hashes;
    for (const auto& entry : policies->approvedApplicationList())
        hashes.push_back(entry->application());
    EXPECT_EQ(hashes, (std::vector<QString>{u"h3"_s}));
    EXPECT_TRUE(policies->unapprovedInROMApplicationList().empty());
    // The replaced entries are gone from the store, not left behind without a policy.
    const auto rows =
        testsupport::querySqliteFile(storePath(), u"SELECT application FROM ApprovedApplicationListEntry"_s);
    // The first save had put h1 and h2 into the table, so entries that were merely detached would
    // make this three rows instead of one.
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
}

// Being attached at the time of the save is what keeps a policy. The orphan and the kept one are
// made from equal documents, so the account is the sole difference between them.
TEST_F(Policies, APolicyWithoutAnAccountDeletesItselfAtTheSave) {
    auto orphan = ActiveSyncPolicies::createFromPolicyParser(document(), context());
    auto owner = account();
    auto kept = ActiveSyncPolicies::createFromPolicyParser(document(), context());
    owner->setActiveSyncPolicies(kept);
    ASSERT_TRUE(context()->save());
    // Both outcomes of a deletion are accepted: the object still says it is deleted, or it has
    // already lost its context.
    EXPECT_TRUE(orphan->isDeleted() || !orphan->managedObjectContext());
    // Replacing an account's policy orphans the old one, which goes at the next save.
    owner->setActiveSyncPolicies(ActiveSyncPolicies::createFromPolicyParser(document(), context()));
    ASSERT_TRUE(context()->save());
    // Three policies were created in all; the orphan went at the first save and `kept` at the
    // second, which leaves one. The query returns its values as text, hence the comparison with a
    // string.
    const auto rows = testsupport::querySqliteFile(storePath(), u"SELECT COUNT(*) FROM ActiveSyncPolicies"_s);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->at(0).at(0), u"1"_s);
}

// Nothing is saved in this test: the file is read straight after setActiveSyncPolicies, so
// attaching the policy must itself write the log before it returns.
TEST_F(Policies, TheLogFileIsRewrittenAtEveryAttachment) {
    auto owner = account();
    owner->setActiveSyncPolicies(ActiveSyncPolicies::createFromPolicyParser(
        document([](PolicyEASProvisionDoc& d) { d.maxAttachmentSize = 1024; }), context()));
    const QString path = policyLogPath(owner);
    const auto first = fnd::FileManager::readData(path);
    ASSERT_TRUE(first) << path.toStdString();
    EXPECT_TRUE(first->contains("maxAttachmentSize = 1024;"));
    // A value the server did not send is still listed, as (null), so the log shows that it was
    // absent.
    EXPECT_TRUE(first->contains("allowCamera = (null);"));
    owner->setActiveSyncPolicies(ActiveSyncPolicies::createFromPolicyParser(
        document([](PolicyEASProvisionDoc& d) { d.maxAttachmentSize = 2048; }), context()));
    const auto second = fnd::FileManager::readData(path);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->contains("maxAttachmentSize = 2048;"));
    // The old value must be gone, which tells a rewritten file from one that was appended to.
    EXPECT_FALSE(second->contains("maxAttachmentSize = 1024;"));
}

// An account without a policy permits everything asked here and has no truncation size. The second
// half attaches a policy and then changes single values on it, so each answer must follow the
// policy's current state.
TEST_F(Policies, QuestionsAskedOfTheAccount) {
    auto plain = account();
    EXPECT_TRUE(plain->allowsHtmlEmail());
    EXPECT_TRUE(plain->allowedToDownloadAttachments());
    // The ull suffix is needed: shifting a 32-bit int by 40 is undefined. The value is 1 TiB, far
    // above a plausible limit.
    EXPECT_TRUE(plain->isPermittedAttachmentSize(1ull << 40));
    EXPECT_FALSE(plain->syncTruncationSize());
    EXPECT_TRUE(plain->shouldOrganizerSendMeetingUpdateMails());
    // Before a version is set the answer is true, as for 14.1. The cases place the change between
    // 14.1 and 16.0.
    for (const auto& [version, expected] :
         std::vector<std::pair<QString, bool>>{{u"14.1"_s, true}, {u"16.0"_s, false}, {u"16.1"_s, false}}) {
        plain->setEasVersion(version);
        EXPECT_EQ(plain->shouldOrganizerSendMeetingUpdateMails(), expected) << version.toStdString();
    }

    auto limited = account();
    limited->setActiveSyncPolicies(
        ActiveSyncPolicies::createFromPolicyParser(document([](PolicyEASProvisionDoc& d) {
                                                       d.maxEmailHTMLBodyTruncationSize = 100;
                                                       d.maxEmailBodyTruncationSize = 5;
                                                       d.maxAttachmentSize = 1000;
                                                       d.attachmentsEnabled = false;
                                                   }),
                                                   context()));
    // The policy counts in units of 1024 bytes: 100 * 1024 = 102400. The HTML limit is used
    // because allowHTMLEmail is unset, which counts as allowed; the other limit of 5 plays no part
    // yet.
    EXPECT_EQ(limited->syncTruncationSize(), 102400);
    EXPECT_FALSE(limited->allowedToDownloadAttachments());
    // The maximum is inclusive: 1000 passes and 1001 does not. Unlike the truncation sizes, it is
    // compared without scaling.
    EXPECT_TRUE(limited->isPermittedAttachmentSize(1000));
    EXPECT_FALSE(limited->isPermittedAttachmentSize(1001));
    // With HTML forbidden the plain body limit takes over, so the same policy now gives 5 * 1024 =
    // 5120.
    limited->activeSyncPolicies()->setAllowHTMLEmail(false);
    EXPECT_EQ(limited->syncTruncationSize(), 5 * 1024);
    // -1 yields no size, so the caller's default comes back as it is, 777 and not 777 * 1024. The
    // log line says NO because the number did not come from the policy.
    limited->activeSyncPolicies()->setMaxEmailBodyTruncationSize(-1);
    EXPECT_EQ(limited->syncTruncationSizeWithDefaultSizeIfNoneSpecified(777), 777);
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  u"Using truncation size of 777 for sync request, using value from policy = NO"_s)
                  .size(),
              1u);
    // A maximum of 0 means no limit, not that every attachment is refused.
    limited->activeSyncPolicies()->setMaxAttachmentSize(0);
    EXPECT_TRUE(limited->isPermittedAttachmentSize(1ull << 40));
}

// The account holds its filters as strings and the policy as numbers, and the policy is attached
// after the filters are in place.
TEST_F(Policies, TheSyncFiltersAreLoweredToThePolicy) {
    struct Case {
        QString emailBefore; // null: none
        std::optional<qint64> emailPolicy;
        QString emailAfter;
        QString calendarBefore;
        std::optional<qint64> calendarPolicy;
        QString calendarAfter;
    };
    // A larger number is a wider filter, so calendar 7 under policy 5 becomes 5, while email 3
    // under 5 stays 3. Zero is special: email 0 under policy 4 becomes 4, and policy 0 leaves
    // email 5 alone. The calendar differs, as its stored 0 stays 0 under policy 5. With no filter
    // stored the policy's value is taken, and a calendar with neither reads as 0.
    const Case cases[] = {
        {u"3"_s, 5, u"3"_s, u"7"_s, 5, u"5"_s}, {u"0"_s, 4, u"4"_s, u"4"_s, 6, u"4"_s},
        {{}, 4, u"4"_s, u"0"_s, 5, u"0"_s},     {u"2"_s, std::nullopt, u"2"_s, {}, std::nullopt, u"0"_s},
        {u"5"_s, 0, u"5"_s, {}, 3, u"3"_s},
    };
    for (const auto& c : cases) {
        auto owner = account(c.emailBefore, c.calendarBefore);
        owner->setActiveSyncPolicies(
            ActiveSyncPolicies::createFromPolicyParser(document([&](PolicyEASProvisionDoc& d) {
                                                           d.maxEmailAgeFilter = c.emailPolicy;
                                                           d.maxCalendarAgeFilter = c.calendarPolicy;
                                                       }),
                                                       context()));
        EXPECT_EQ(owner->emailSyncFilter(), c.emailAfter) << c.emailBefore.toStdString();
        EXPECT_EQ(owner->calendarSyncFilter(), c.calendarAfter) << c.calendarBefore.toStdString();
    }
}

// The outcome depends on the account's policy as well as the sizes: the same check is made first
// without a policy, where even 100 MB passes.
TEST_F(Policies, AttachmentSizesAgainstTheMaximum) {
    auto owner = account();
    const qint64 mb = 1024 * 1024;
    // Fills the client's size and sets the server's estimate to 0, so a result for these rows can
    // only come from the client's size.
    auto sizes = [](std::initializer_list<qint64> values) {
        std::vector<AttachmentSizes> result;
        for (qint64 value : values)
            result.push_back({value, 0});
        return result;
    };
    EXPECT_EQ(
        ActiveSyncPolicyManager::maxAttachmentSizePolicyOutcomeForFileAttachments(sizes({100 * mb}), *owner),
        AttachmentSizeAllOK);
    owner->setActiveSyncPolicies(ActiveSyncPolicies::createFromPolicyParser(
        document([&](PolicyEASProvisionDoc& d) { d.maxAttachmentSize = 10 * mb; }), context()));
    using Outcome = AttachmentSizePolicyOutcome;
    // With a maximum of 10 MB, 6 + 5 = 11 breaks only the sum. Adding an 11 MB file breaks both
    // rules, and the single file is what gets reported. Exactly 10, alone or as 4 + 6, still
    // passes, and an empty list is fine.
    const std::vector<std::pair<std::vector<AttachmentSizes>, Outcome>> cases = {
        {sizes({6 * mb, 5 * mb}), AttachmentSizeSumExceeds},
        {sizes({6 * mb, 5 * mb, 11 * mb}), AttachmentSizeIndividualFileExceeds},
        {sizes({10 * mb}), AttachmentSizeAllOK},
        {sizes({4 * mb, 6 * mb}), AttachmentSizeAllOK},
        // Without a client size the server's estimate counts.
        {{{std::nullopt, static_cast<qint32>(11 * mb)}}, AttachmentSizeIndividualFileExceeds},
        {{}, AttachmentSizeAllOK},
    };
    for (const auto& [attachments, expected] : cases)
        EXPECT_EQ(
            ActiveSyncPolicyManager::maxAttachmentSizePolicyOutcomeForFileAttachments(attachments, *owner),
            expected)
            << ActiveSyncPolicyManager::descriptionForAttachmentSizePolicyOutcome(expected).toStdString();
    // The raw numbers tie the names to the enum's values: 2 is the exceeded sum, and 3, which has
    // no name, gives a null string.
    EXPECT_EQ(ActiveSyncPolicyManager::descriptionForAttachmentSizePolicyOutcome(2),
              u"AttachmentSizeSumExceeds"_s);
    EXPECT_TRUE(ActiveSyncPolicyManager::descriptionForAttachmentSizePolicyOutcome(3).isNull());
}

} // namespace policies_test
