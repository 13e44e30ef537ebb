#include "ControllerTestSupport.h"

#include "FeatureFlagTestSupport.h"
#include "calendar/CalendarItem.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Codec.h"

using namespace Qt::StringLiterals;

namespace controllertestsupport {

namespace {

// The recorder observes just these names; a notification missing from this list is not seen, so a
// test that expects a new one needs it added here.
const char16_t* const kRecordedNames[] = {
    NotificationDispatcher::kAuthFailure,
    NotificationDispatcher::kSyncStartedForFolders,
    NotificationDispatcher::kSyncStoppedForFolders,
    NotificationDispatcher::kSyncWindowDeliveredForFolders,
    NotificationDispatcher::kSyncLastWindowArrivedForFolders,
    NotificationDispatcher::kSyncError,
    NotificationDispatcher::kTooManyFoldersBeingSynced,
    NotificationDispatcher::kTooManyDevicePartnerships,
    NotificationDispatcher::kAccessDenied,
    NotificationDispatcher::kUnableToProvision,
    NotificationDispatcher::kUntrustedServerCertificate,
    NotificationDispatcher::kFailedToFetchClientCertificate,
    NotificationDispatcher::kPingExpiredForFolders,
    NotificationDispatcher::kRefreshFoldersListUI,
};

} // namespace

// Records the call, then finds out whether the item can already be found in the store. A temporary
// object id means it was not saved; a permanent one is looked up as well.
void RecordingServices::scheduleNotificationsForNonOccurrenceCalendarItem(
    const std::shared_ptr<CalendarItem>& item, bool reschedule) {
    // record() takes the mutex and releases it again. The lock further down is therefore separate:
    // holding it across this call would deadlock, as std::mutex is not recursive.
    record(u"schedule %1 %2"_s.arg(item->itemId(), reschedule ? u"yes"_s : u"no"_s));
    const store::ManagedObjectID id = item->objectID();
    bool stored = !id.isTemporaryID();
    if (stored) {
        fnd::Error error;
        // The lookup uses a new context, so an item known just to the caller's context is not
        // mistaken for a saved one. A failed lookup gives null and also counts as unsaved.
        stored = ManagedObjectContextUtils::createContext()->existingObjectWithID(id, &error) != nullptr;
    }
    if (!stored) {
        std::lock_guard lock(mutex);
        unsavedScheduleIds.append(item->itemId());
    }
}

// `instanceId` decides whether an occurrence is named at all, while the text comes from the item.
// Without one the line would end in a space, which trimmed() removes: "cancelMail item-1".
void RecordingServices::postNotificationEmailForCancelledMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
    const std::shared_ptr<store::ManagedObjectContext>&) {
    // The occurrence's own instance id is the one named (compact GMT form), as the mail will.
    record(u"cancelMail %1 %2"_s.arg(item->itemId(), instanceId ? item->instanceId() : QString()).trimmed());
}

void RecordingServices::postNotificationEmailForEditedMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date>,
    const std::shared_ptr<store::ManagedObjectContext>&) {
    record(u"editMail "_s + item->itemId());
}

void RecordingServices::postNotificationEmailForAddedMeeting(
    const std::shared_ptr<CalendarItem>& item, const std::shared_ptr<store::ManagedObjectContext>&) {
    record(u"addMail "_s + item->itemId());
}

NotificationRecorder::NotificationRecorder() {
    for (const char16_t* name : kRecordedNames) {
        // The observer captures `this`, so it must not outlive the recorder; the tokens are kept
        // for that reason and dropped in the destructor.
        tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(name), nullptr, nullptr, [this](const fnd::Notification& notification) {
                std::lock_guard lock(mutex_);
                names_.append(notification.name);
            }));
    }
}

// Lets work waiting on the main queue run while the list and mutex still exist, and then ends the
// observation.
NotificationRecorder::~NotificationRecorder() {
    testsupport::drainMainQueue();
    tokens_.clear();
}

QStringList NotificationRecorder::names() const {
    // Drains before locking: a notification delivered during the drain takes the same mutex, and
    // holding it here would deadlock.
    testsupport::drainMainQueue();
    std::lock_guard lock(mutex_);
    return names_;
}

// Replaces the placeholders in the XML text before encoding, so {STATUS} with the value 142
// becomes 142. Values go in unescaped and must be valid XML text. A placeholder without a value
// stays in the document as it is.
easstub::Reply wbxmlTemplateReply(const QString& match, const QString& relativePath,
                                  const QMap<QString, QString>& values) {
    QString xml = testsupport::readFixture(relativePath);
    for (auto it = values.begin(); it != values.end(); ++it)
        xml.replace(u'{' + it.key() + u'}', it.value());
    const auto wbxml = testsupport::xmlToWbxml(xml);
    // Stops the test at the fixture that is wrong, instead of letting the controller receive an
    // empty body and fail later for another reason.
    if (!wbxml)
        throw std::runtime_error("xml2wbxml could not encode a fixture");
    easstub::Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.body = *wbxml;
    return reply;
}

// Leaves the body at its default, for replies that are told by status and headers alone; a caller
// can still fill it in, as the multipart test does.
easstub::Reply httpReply(const QString& match, int status, QMap<QString, QString> headers) {
    easstub::Reply reply;
    reply.match = match;
    reply.status = status;
    reply.headers = std::move(headers);
    return reply;
}

std::vector<easstub::Received> received(const QString& command) {
    std::vector<easstub::Received> result;
    for (auto& request : easstub::requests()) {
        // Both ends of the command are fixed: "Cmd=" keeps Sync from matching FolderSync, and "&"
        // keeps a name from matching a longer one that starts with it. The command therefore has
        // to be followed by another parameter.
        if (request.method != u"OPTIONS"_s && request.path.contains(u"Cmd="_s + command + u"&"_s))
            result.push_back(request);
    }
    return result;
}

// The base fixture comes first. The recording services are kept in `services` as well as
// installed, so that a test can read the calls afterwards.
void ControllerTest::SetUp() {
    setuptestsupport::SetupTest::SetUp();
    easstub::reset();
    services = std::make_shared<RecordingServices>();
    ControllerServices::install(services);
    // The throttling flag on, as the flag service answers by default.
    auto client = std::make_shared<mgmttest::ScriptedClient>();
    client->flags = {{QString::fromUtf16(mgmt::kFlagThrottlingErrorHandling), true}};
    LaunchDarklyFeatureManager::setGlobalInstance(
        LaunchDarklyFeatureManager::create(u"mob-key"_s, u"device"_s, u"user"_s, {}, 30, 0, {}, {}, client));
}

void ControllerTest::TearDown() {
    // Empty when the test never got as far as an account; there is then no ping to cancel.
    if (!accountId.isEmpty())
        ASController::sharedInstance().cancelPingForAccountId(accountId);
    ControllerServices::install(nullptr);
    LaunchDarklyFeatureManager::setGlobalInstance(nullptr);
    // logOn sets the account id on the shared user manager, and it would otherwise carry over into
    // the next test.
    TKUserManager::resetSharedInstanceForTesting();
    setuptestsupport::SetupTest::TearDown();
}

void ControllerTest::makeAccount(const QString& version) {
    const auto context = stack()->managedObjectContext();
    const auto created = TKExchangeAccount::createAccountWithHostname(
        u"127.0.0.1"_s, u"http"_s, easstub::port(), u"alice"_s, {}, {}, false, context);
    ASSERT_TRUE(created);
    created->setHostPath(u"/Microsoft-Server-ActiveSync"_s);
    created->setEasVersion(version);
    created->setHeartBeatIntervalValue(10);
    created->setFolderSyncKey(u"1"_s);
    accountId = created->accountId();
    const auto inbox =
        Folder::createFolderWithDisplayName(u"Inbox"_s, kInboxId, u"0"_s, FolderTypeInbox, u"1"_s, created);
    inbox->setFolderExistsOnServerValue(true);
    inbox->setIsUsingBackgroundSyncValue(true);
    const auto other = Folder::createFolderWithDisplayName(u"Other"_s, kOtherId, u"0"_s,
                                                           FolderTypeUserCreatedMail, u"1"_s, created);
    other->setFolderExistsOnServerValue(true);
    const auto drafts = Folder::createFolderWithDisplayName(u"Drafts"_s, kDraftsId, u"0"_s, FolderTypeDrafts,
                                                            u"0"_s, created);
    drafts->setFolderExistsOnServerValue(true);
    // The rows have to be saved before the engine is registered, because account() and folder()
    // look them up through other contexts.
    ASSERT_TRUE(context->save().ok());
    // Repeats the host, path, scheme, port and user name of the stored row, so that the engine and
    // the row describe the same server.
    ServerAccountInfo info(u"127.0.0.1"_s, u"/Microsoft-Server-ActiveSync"_s, u"http"_s,
                           static_cast<quint64>(easstub::port()), false, u"alice"_s, {}, u"secret"_s);
    auto device =
        std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s, u"en"_s, u"CTRL0001"_s);
    ASController::sharedInstance().createEngineWithAccountId(
        accountId, info, device, version,
        u"Sync,FolderSync,MoveItems,Ping,Provision,Settings,SendMail,GetAttachment,ItemOperations,ResolveRecipients,MeetingResponse,Search"_s,
        {}, {}, u"0"_s, false);
    engine = ASController::sharedInstance().engineInstanceForAccountId(accountId);
    ASSERT_TRUE(engine);
}

std::shared_ptr<TKExchangeAccount>
ControllerTest::account(const store::ManagedObjectContextPtr& context) const {
    return TKExchangeAccount::findWithAccountId(accountId, context);
}

// Changes the row in a context of its own and saves that same context; a row changed in one
// context and saved through another would not be stored.
void ControllerTest::setPrimaryAddress(const QString& address) const {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto row = account(context);
    ASSERT_TRUE(row);
    row->setPrimarySMTPAddress(address);
    ASSERT_TRUE(context->save().ok());
}

std::shared_ptr<Folder> ControllerTest::folder(const QString& folderId,
                                               const store::ManagedObjectContextPtr& context) const {
    return Folder::findExistingFolderWithId(folderId, accountId, context);
}

} // namespace controllertestsupport
