// A contact through the real ActiveSync server: written by the contact serializer into a Sync Add of
// the "Personal Address Book", read back by a fresh Sync through the Contacts item parsers, stored
// by the contacts model and compared field by field (the fields the server keeps), then deleted.
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/commands/ActiveSyncContactSerializer.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/SyncRequestProtocol.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "contacts/ManagedObjectContact.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace sogo_contacts_test {

using namespace Qt::StringLiterals;

namespace {

// A Sync of one contacts folder: its changes, with plain-text bodies, and the client's Adds and
// Deletes.
class ContactsSyncRequest : public SyncRequestProtocol {
public:
    ContactsSyncRequest(SyncRequestFolder folder, std::vector<std::pair<QString, ActiveSyncContact>> adds,
                        QStringList deletes)
        : folder_(std::move(folder))
        , adds_(std::move(adds))
        , deletes_(std::move(deletes)) {}
    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }
    quint64 clientChangeCount() const override {
        return adds_.size() + static_cast<quint64>(deletes_.size());
    }
    QByteArray serializeRequest(double version) const override {
        Serializer serializer;
        serializer.startTag(astag::SyncSync);
        serializer.startTag(astag::SyncCollections);
        serializeCollectionForVersion(serializer, version);
        serializer.endTag();
        serializer.endTag();
        serializer.done();
        return serializer.getDataBuffer();
    }
    void serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                          double version) const override {
        serializeCollectionForVersion(serializer, version);
    }
    void serializeCollectionForVersion(Serializer& s, double) const override {
        s.startTag(astag::SyncCollection);
        s.serializeStringWithTag(folder_.syncKey, astag::SyncSyncKey);
        s.serializeStringWithTag(folder_.serverId, astag::SyncCollectionId);
        if (folder_.syncKey != u"0") {
            s.addEmptyTag(astag::SyncGetChanges);
            s.serializeIntWithTag(100, astag::SyncWindowSize);
            s.startTag(astag::SyncOptions);
            s.startTag(astag::BaseBodyPreference);
            s.serializeStringWithTag(u"1"_s, astag::BaseType);
            s.endTag();
            s.endTag();
        }
        if (!adds_.empty() || !deletes_.isEmpty()) {
            s.startTag(astag::SyncCommands);
            for (const auto& [clientId, contact] : adds_) {
                s.startTag(astag::SyncAdd);
                s.serializeStringWithTag(clientId, astag::SyncClientId);
                s.startTag(astag::SyncApplicationData);
                ActiveSyncContactSerializer::serializeApplicationDataElements(contact, s);
                s.endTag();
                s.endTag();
            }
            for (const QString& id : deletes_) {
                s.startTag(astag::SyncDelete);
                s.serializeStringWithTag(id, astag::SyncServerId);
                s.endTag();
            }
            s.endTag();
        }
        s.endTag();
    }

private:
    SyncRequestFolder folder_;
    std::vector<std::pair<QString, ActiveSyncContact>> adds_;
    QStringList deletes_;
};

std::shared_ptr<ActiveSyncEngine> makeEngine() {
    ServerAccountInfo info(u"127.0.0.1"_s, {}, u"http"_s, sogo::kHttpPort, false, sogo::kUser, {},
                           sogo::kPassword);
    auto device = std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s, u"en"_s,
                                                     u"VQCONT"_s + fnd::createUuidString().left(8));
    return ActiveSyncEngine::create(info, device, {}, {}, {}, false);
}

struct Round {
    std::vector<SyncCommandAdd> adds;
    std::vector<SyncResponseAdd> addResponses;
    bool more = false;
};

Round syncOnce(ActiveSyncEngine& engine, ActiveSyncMailboxFolder& folder,
               std::shared_ptr<const SyncRequestProtocol> request, fnd::Error* error) {
    Round round;
    const auto reply = engine.syncFoldersWithSyncRequests({std::move(request)}, 120u, std::nullopt, error);
    if (!error->domain().isEmpty() || !reply)
        return round;
    const auto collection = reply->syncCollectionForFolderId(folder.serverId());
    if (!collection)
        return round;
    if (!collection->syncKey.isEmpty())
        folder.setSyncKey(collection->syncKey);
    round.more = collection->moreAvailable;
    if (collection->commands)
        round.adds = collection->commands->addedCommands();
    if (collection->responses)
        round.addResponses = collection->responses->addedResponse();
    return round;
}

// Every item of the folder read from a new sync state (the folder keeps the new state).
std::vector<SyncCommandAdd> readAll(ActiveSyncEngine& engine, ActiveSyncMailboxFolder& folder,
                                    fnd::Error* error) {
    folder.setSyncKey(u"0"_s);
    syncOnce(engine, folder,
             std::make_shared<ContactsSyncRequest>(folder.syncRequestFolder(),
                                                   std::vector<std::pair<QString, ActiveSyncContact>>{},
                                                   QStringList()),
             error);
    std::vector<SyncCommandAdd> all;
    for (int i = 0; i < 100 && error->domain().isEmpty(); ++i) {
        const Round round = syncOnce(engine, folder,
                                     std::make_shared<ContactsSyncRequest>(
                                         folder.syncRequestFolder(),
                                         std::vector<std::pair<QString, ActiveSyncContact>>{}, QStringList()),
                                     error);
        all.insert(all.end(), round.adds.begin(), round.adds.end());
        if (!round.more)
            break;
    }
    return all;
}

QByteArray jpegPicture() {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return data;
}

} // namespace

class SogoContacts : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
    }
    void TearDown() override {
        StoreStack::setSharedInstance(nullptr);
        stack_.reset();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
};

TEST_F(SogoContacts, OurContactGoesToTheServerAndComesBackStored) {
    auto engine = makeEngine();
    fnd::Error error;
    const auto caps = engine->getSessionCapabilities(false, &error);
    ASSERT_TRUE(caps) << error.description().toStdString();
    ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            u"14.1"_s, caps->serverCaps()->supportedServerCommandString())));
    const auto folders = engine->syncFolderList(FolderSyncRequest(), &error);
    ASSERT_TRUE(folders) << error.description().toStdString();
    std::optional<ActiveSyncMailboxFolder> book;
    for (const auto& added : folders->foldersAdded()) {
        if (added->type == FolderTypeContacts)
            book.emplace(added->serverId, added->parentId, added->displayName, added->type, QString(), u"0"_s,
                         std::nullopt);
    }
    ASSERT_TRUE(book) << "no contacts folder in the folder list";
    EXPECT_EQ(book->displayName(), u"Personal Address Book"_s);

    // The store's account, folder and the contact to send.
    const auto context = stack_->managedObjectContext();
    auto account = TKExchangeAccount::createAccountWithHostname(
        u"127.0.0.1"_s, u"http"_s, static_cast<qint32>(sogo::kHttpPort), sogo::kUser, QString(), QString(),
        false, context);
    const auto folder = Folder::createFolderWithDisplayName(book->displayName(), book->serverId(), u"0"_s,
                                                            FolderTypeContacts, u"0"_s, account);
    const QString run = fnd::createUuidString().left(8);
    auto mine = ManagedObjectContact::createWithAccountId(account->accountId(), folder->folderId(), context);
    mine->setFirstName(u"Jürgen"_s);
    mine->setLastName(u"Vesquor-"_s + run);
    mine->setCompanyName(u"Größe & Söhne"_s);
    mine->setJobTitle(u"Ingenieur"_s);
    mine->setEmail1Address(u"juergen."_s + run + u"@example.test"_s);
    mine->setBusinessPhoneNumber(u"+49 89 1234"_s);
    mine->setMobilePhoneNumber(u"+49 170 5678"_s);
    mine->setHomeAddressStreet(u"Hauptstraße 5"_s);
    mine->setHomeAddressCity(u"München"_s);
    mine->setHomeAddressPostalCode(u"80331"_s);
    mine->setHomeAddressCountry(u"Deutschland"_s);
    mine->setWebPage(u"https://example.test/juergen"_s);
    mine->setNotes(u"Erste Zeile\nZweite Zeile"_s);
    mine->setBirthday(
        fnd::Date::fromQDateTime(QDateTime(QDate(1980, 4, 15), QTime(12, 0), QTimeZone::utc())));
    mine->setPicture(jpegPicture());
    ASSERT_TRUE(context->save());

    // Into the server through a Sync Add.
    syncOnce(*engine, *book,
             std::make_shared<ContactsSyncRequest>(book->syncRequestFolder(),
                                                   std::vector<std::pair<QString, ActiveSyncContact>>{},
                                                   QStringList()),
             &error);
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    for (int i = 0; i < 50; ++i) {
        const Round round = syncOnce(*engine, *book,
                                     std::make_shared<ContactsSyncRequest>(
                                         book->syncRequestFolder(),
                                         std::vector<std::pair<QString, ActiveSyncContact>>{}, QStringList()),
                                     &error);
        ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
        if (!round.more)
            break;
    }
    const Round added =
        syncOnce(*engine, *book,
                 std::make_shared<ContactsSyncRequest>(book->syncRequestFolder(),
                                                       std::vector<std::pair<QString, ActiveSyncContact>>{
                                                           {u"vq-"_s + run, mine->activeSyncContact()}},
                                                       QStringList()),
                 &error);
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    ASSERT_EQ(added.addResponses.size(), 1u);
    EXPECT_EQ(added.addResponses.front().status, 1);
    const QString serverId = added.addResponses.front().serverId;
    ASSERT_FALSE(serverId.isEmpty());

    // Back through a fresh Sync, read by the Contacts parsers and stored.
    const auto all = readAll(*engine, *book, &error);
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    const SyncCommandAdd* ours = nullptr;
    for (const auto& add : all) {
        if (add.serverId == serverId)
            ours = &add;
    }
    ASSERT_TRUE(ours) << "the contact did not come back";
    ASSERT_TRUE(ours->applicationData && ours->applicationData->contacts);
    const auto stored =
        ManagedObjectContact::createInFolder(folder, ours->serverId, *ours->applicationData, nullptr);
    ASSERT_TRUE(stored);
    stored->setServerContactExistsValue(true);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(stored->firstName(), mine->firstName());
    EXPECT_EQ(stored->lastName(), mine->lastName());
    EXPECT_EQ(stored->companyName(), mine->companyName());
    EXPECT_EQ(stored->jobTitle(), mine->jobTitle());
    EXPECT_EQ(stored->email1AddressEmail(), mine->email1AddressEmail());
    EXPECT_EQ(stored->email1Address(), mine->email1Address()); // recomposed with the same name
    EXPECT_EQ(stored->businessPhoneNumber(), mine->businessPhoneNumber());
    EXPECT_EQ(stored->mobilePhoneNumber(), mine->mobilePhoneNumber());
    EXPECT_EQ(stored->homeAddressStreet(), mine->homeAddressStreet());
    EXPECT_EQ(stored->homeAddressCity(), mine->homeAddressCity());
    EXPECT_EQ(stored->homeAddressPostalCode(), mine->homeAddressPostalCode());
    EXPECT_EQ(stored->homeAddressCountry(), mine->homeAddressCountry());
    EXPECT_EQ(stored->webPage(), mine->webPage());
    EXPECT_EQ(stored->notes().remove(u'\r'), mine->notes());
    ASSERT_TRUE(stored->birthday());
    EXPECT_EQ(stored->birthday()->toQDateTime().date(), QDate(1980, 4, 15));
    EXPECT_EQ(stored->displayName(), mine->displayName());
    EXPECT_FALSE(stored->picture().isEmpty());

    // Clean up the server's address book.
    syncOnce(*engine, *book,
             std::make_shared<ContactsSyncRequest>(book->syncRequestFolder(),
                                                   std::vector<std::pair<QString, ActiveSyncContact>>{},
                                                   QStringList{serverId}),
             &error);
    EXPECT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
}

} // namespace sogo_contacts_test
