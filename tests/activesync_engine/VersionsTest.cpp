// Protocol versions, server capabilities and the pure tables beside them: time-outs, status classes,
// folder types.
#include "TestSupport.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/Eas.h"
#include "activesync/exceptions/ASExceptions.h"

#include <gtest/gtest.h>

namespace versions_test {

using namespace Qt::StringLiterals;

// Position decides, not value: 14.1,12.1 gives 12.1. Entries are not trimmed, so in "2.5, 12.0"
// the second one is unknown because of its space and 2.5 is left. A list without a supported entry
// gives an empty string and 0.0.
TEST(EasVersions, NegotiationTakesTheLastSupportedEntry) {
    struct Case {
        QString versions;
        QString expected;
        double number;
    };
    const Case cases[] = {
        {u"2.0,2.1,2.5,12.0,12.1,14.0,14.1,16.0,16.1"_s, u"16.1"_s, 16.1},
        {u"14.1,12.1"_s, u"12.1"_s, 12.1},
        {u"2.5, 12.0"_s, u"2.5"_s, 2.5},
        {u"2.0,2.1"_s, QString(), 0.0},
        {QString(), QString(), 0.0},
    };
    for (const auto& c : cases) {
        const auto caps =
            ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(c.versions, {});
        // The start value of -1 shows that the call writes the number even when nothing was
        // negotiated, since the table then expects 0.0.
        double number = -1;
        EXPECT_EQ(Eas::getSessionEasProtocolVersionVersionAsDouble(*caps, &number), c.expected)
            << c.versions.toStdString();
        EXPECT_DOUBLE_EQ(number, c.number);
    }
    // Versions are matched as text. 14.10 equals 14.1 as a number, yet it is refused with an
    // exception.
    EXPECT_THROW(Eas::getProtocolVersionDouble(u"14.10"_s), IllegalArgumentException);
    EXPECT_FALSE(Eas::isSupportedProtocolVersion(u" 12.0"_s));
}

TEST(EasVersions, FailedNegotiationLeavesTheEngineAlone) {
    auto engine = ActiveSyncEngine::create(
        ServerAccountInfo(u"h"_s, {}, u"https"_s, 443, false, u"u"_s, {}, {}),
        std::make_shared<DeviceProperties>(u"M"_s, u"M"_s, u"L"_s, u"en"_s, u"1"_s), {}, {}, {}, false);
    // None of these versions is supported, so the call returns false before it stores anything:
    // there are still no session capabilities, and the version stays at the 2.5 the engine began
    // with.
    EXPECT_FALSE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(u"2.0,2.1"_s, u"Sync"_s)));
    EXPECT_FALSE(engine->sessionCaps());
    EXPECT_EQ(engine->easProtocolVersion(), u"2.5"_s);
    EXPECT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(u"12.0,14.0"_s,
                                                                                   u"Sync"_s)));
    EXPECT_DOUBLE_EQ(engine->easProtocolVersionAsDouble(), 14.0);
    // The negotiated version must also reach the requests, because the server reads it from this
    // header.
    EXPECT_EQ(
        engine->buildHttpPostRequestWithCommand(u"Sync"_s)->requestHeaders().value(u"MS-ASProtocolVersion"_s),
        u"14.0"_s);
}

TEST(ServerCapabilitiesTest, HeadersMatchInAnyCaseAndCommandsSplitUntrimmed) {
    const auto caps = ServerCapabilities::initFromResponseHeaders(
        {{u"ms-asprotocolcommands"_s, u"Sync, Ping,FolderSync"_s}, {u"MS-ASPROTOCOLVERSIONS"_s, u"14.1"_s}});
    EXPECT_EQ(caps->supportedServerVersions(), u"14.1"_s);
    // The space after the comma stays part of the command. That is why a lookup of Ping fails
    // below while FolderSync, which has no space before it, is found.
    EXPECT_EQ(caps->supportedServerCommands(), (QStringList{u"Sync"_s, u" Ping"_s, u"FolderSync"_s}));
    EXPECT_TRUE(caps->serverSupportsCommand(u"FolderSync"_s));
    EXPECT_FALSE(caps->serverSupportsCommand(u"Ping"_s));
    // Missing headers still give an object with empty lists, so the result can be used without a
    // null check.
    const auto empty = ServerCapabilities::initFromResponseHeaders({});
    EXPECT_TRUE(empty->supportedServerCommands().isEmpty());
    EXPECT_TRUE(empty->supportedServerVersions().isEmpty());
}

// ActiveSync 16 stays out also for an engine rebuilt from the stored strings, and also when the
// list begins with 16.0.
TEST(ServerCapabilitiesTest, RemovingActiveSync16FiltersTokensAndStoredStrings) {
    struct Case {
        QString versions;
        QString commands;
        QString keptVersions;
        QString keptCommands;
        QString negotiated;
    };
    // Whole entries are compared, not beginnings: 16.10 and Finder stay although 16.1 and Find go.
    // A repeated Find is removed each time it occurs. In the last row 16.10 is kept in the list
    // but is no version the engine supports, so 14.0 is negotiated.
    const Case cases[] = {
        {u"12.1,14.0,14.1,16.0,16.1"_s, u"Sync,Find,Ping"_s, u"12.1,14.0,14.1"_s, u"Sync,Ping"_s, u"14.1"_s},
        {u"16.0,14.1,16.1"_s, u"Find"_s, u"14.1"_s, QString(), u"14.1"_s},
        {u"16.0,16.1"_s, u"Sync,Find,Find"_s, QString(), u"Sync"_s, QString()},
        {u"14.0,16.10"_s, u"Finder"_s, u"14.0,16.10"_s, u"Finder"_s, u"14.0"_s},
    };
    for (const auto& c : cases) {
        auto caps = ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(c.versions,
                                                                                               c.commands);
        // The object is changed in place; the checks below read the same one.
        caps->capabilitiesByRemovingAS16Support();
        EXPECT_EQ(caps->supportedServerVersions(), c.keptVersions) << c.versions.toStdString();
        EXPECT_EQ(caps->supportedServerCommandString(), c.keptCommands.isNull() ? u""_s : c.keptCommands);
        EXPECT_FALSE(caps->serverSupportsCommand(u"Find"_s));
        // Rebuilding from the strings shows that they were filtered too, and not just the lookup
        // of commands. Otherwise a stored account would bring Find and version 16 back.
        const auto rebuilt = ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            caps->supportedServerVersions(), caps->supportedServerCommandString());
        EXPECT_FALSE(rebuilt->serverSupportsCommand(u"Find"_s));
        EXPECT_EQ(Eas::getSessionEasProtocolVersionVersionAsDouble(*rebuilt, nullptr), c.negotiated);
    }
}

TEST(EasTables, StatusClassesTimeoutsAndFilters) {
    // The two classes overlap: 403 counts as both, 401 as an authentication error only and 449 as
    // a provisioning error only.
    EXPECT_TRUE(Eas::isAuthError(401) && Eas::isAuthError(403) && !Eas::isAuthError(449));
    EXPECT_TRUE(Eas::isProvisionError(403) && Eas::isProvisionError(449) && !Eas::isProvisionError(401));
    for (qint64 s : {140, 142, 143, 144})
        EXPECT_TRUE(CommandStatus::isNeedsProvisioning(s));
    // 141 lies inside the range 140 to 144 but belongs to denied access, so the provisioning class
    // cannot be written as one range.
    EXPECT_FALSE(CommandStatus::isNeedsProvisioning(141));
    for (qint64 s : {126, 131, 139, 141})
        EXPECT_TRUE(CommandStatus::isDeniedAccess(s));
    EXPECT_FALSE(CommandStatus::isDeniedAccess(132));
    EXPECT_TRUE(CommandStatus::isBadSyncKey(136) && CommandStatus::isTransientError(132));
    // With sync mode 1 the account state decides between 10 and 29 seconds; with mode 0 and state
    // 0 a Sync gets 120.
    EXPECT_EQ(Eas::syncRequestHttpTimeoutForSyncModeAndAccountState(1, 2), 10u);
    EXPECT_EQ(Eas::syncRequestHttpTimeoutForSyncModeAndAccountState(1, 0), 29u);
    EXPECT_EQ(Eas::syncRequestHttpTimeoutForSyncModeAndAccountState(0, 0), 120u);
    EXPECT_EQ(Eas::attachmentRequestHttpTimeoutForAccountState(0), 240u);
    EXPECT_EQ(Eas::defaultHttpTimeoutForSyncMode(1), 29u);
    // 0 gives way to the other value whichever side it is on, so a plain minimum would be wrong
    // here: 0 and 3 give 3. Only two zeros give 0.
    EXPECT_EQ(Eas::lowerEmailSyncFilterForValue1Value2(0, 3), 3);
    EXPECT_EQ(Eas::lowerEmailSyncFilterForValue1Value2(5, 0), 5);
    EXPECT_EQ(Eas::lowerEmailSyncFilterForValue1Value2(2, 4), 2);
    EXPECT_EQ(Eas::lowerEmailSyncFilterForValue1Value2(0, 0), 0);
}

TEST(MailboxFolder, DefaultsAndTypeTables) {
    // Null strings for sync key and filter are replaced by defaults, "0" and "-2". A new folder
    // therefore starts its first Sync from the beginning.
    ActiveSyncMailboxFolder folder(u"5"_s, u"0"_s, u"Inbox"_s, 2, QString(), QString(), std::nullopt);
    EXPECT_EQ(folder.syncKey(), u"0"_s);
    EXPECT_EQ(folder.filter(), u"-2"_s);
    EXPECT_EQ(folder.syncPriority(), 1u);
    EXPECT_FALSE(folder.isTrashMailbox());
    EXPECT_EQ(folder.syncRequestFolder().serverId, u"5"_s);
    struct Case {
        qint64 type;
        const char16_t* name;
        const char16_t* className;
        qint64 topLevel;
    };
    // Types without an entry of their own fall back to class Email and group 6, negative ones
    // included. Type 18 has its own name but shares that fallback. Tasks also have class Email,
    // and only their group, 3, sets them apart from mail.
    const Case cases[] = {
        {4, u"Default Deleted Items", u"Email", 0},        {7, u"Default Tasks", u"Email", 3},
        {15, u"User-created Tasks", u"Email", 3},          {13, u"User-created Calendar", u"Calendar", 4},
        {14, u"User-created Contacts", u"Contacts", 1},    {18, u"Unknown folder type", u"Email", 6},
        {19, u"Recipient information cache", u"Email", 7}, {0, u"Unrecognised folder type", u"Email", 6},
        {20, u"Unrecognised folder type", u"Email", 6},    {-3, u"Unrecognised folder type", u"Email", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActiveSyncMailboxFolder::folderTypeAsString(c.type), QString::fromUtf16(c.name));
        EXPECT_EQ(ActiveSyncMailboxFolder::mapTypeToClassname(c.type), QString::fromUtf16(c.className));
        EXPECT_EQ(ActiveSyncMailboxFolder::getFolderTopLevelType(c.type), c.topLevel);
    }
    // Being the trash depends on the type alone; these folders have no name to go by.
    EXPECT_TRUE(ActiveSyncMailboxFolder(u"9"_s, {}, {}, 4, {}, {}, 5).isTrashMailbox());
    EXPECT_FALSE(ActiveSyncMailboxFolder(u"9"_s, {}, {}, 12, {}, {}, 5).isTrashMailbox());
}

} // namespace versions_test
