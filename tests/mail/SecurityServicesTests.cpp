// The mail model's S/MIME and rights-management services: licences from sync and fetch, the
// permission and expiry questions, templates on drafts, received S/MIME bodies processed with the
// account's certificates (made by the openssl command line), and the recipients' certificates of
// an outbox item.
#include "MailTestSupport.h"
#include "OpenSslPki.h"
#include "WbxmlPeer.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageSecurityServices.h"
#include "mail/OutboxItem.h"
#include "mail/SMimePublicCertificate.h"
#include "platform/foundation/Bundle.h"
#include "smime/SMimeCertsManager.h"
#include "smime/SMimeErrors.h"
#include "store/RightsManagementLicense.h"
#include "store/RightsManagementTemplate.h"

namespace security_services_tests {

using mailtest::MailTest;

// Builds the licence the tests feed to setLicense. Reply permission and expiry vary by argument;
// the rest is fixed, with reply-all, extract and programmatic access refused and forward, export
// and modify-recipients granted. Assertions below depend on those values, so changing a flag here
// changes their expected answers.
std::shared_ptr<RightsMgmtLic> parsedLicense(bool reply, std::optional<fnd::Date> expiry) {
    auto license = std::make_shared<RightsMgmtLic>(QStringLiteral("owner@example.test"));
    license->replyAllowed = reply;
    license->replyAllAllowed = false;
    license->forwardAllowed = true;
    license->extractAllowed = false;
    license->exportAllowed = true;
    license->programmaticAccessAllowed = false;
    license->modifyRecipientsAllowed = true;
    license->contentExpiryDate = expiry;
    license->templateID = QStringLiteral("tmpl-ABC");
    license->templateName = QStringLiteral("Do Not Forward");
    license->templateDescription = QStringLiteral("Recipients can read");
    return license;
}

// Shared fixture for the rights-management and S/MIME tests. It installs the services on top of
// the mail store that MailTest prepares and takes them out again, so each test starts with fresh
// services and an empty certificate cache.
class SecurityServices : public MailTest {
protected:
    // The base set-up runs first, then the services are installed. The certificate manager is a
    // shared instance that outlives a single test, hence the cache clearing.
    void SetUp() override {
        MailTest::SetUp();
        installMessageSecurityServices();
        SMimeCertsManager::sharedInstance().clearCache();
    }
    // Undoes SetUp in reverse: the services go before the base class tears down. Encryption
    // certificates stored by a test are deleted too, because the test expecting decryption to fail
    // relies on finding none.
    void TearDown() override {
        MailModelServices::setRightsManagement(nullptr);
        MailModelServices::setSMime(nullptr);
        SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationEncryption);
        MailTest::TearDown();
    }
};

// Walks one message through having no licence, a restrictive one, a replacement, removal and
// finally deletion. Row counts are read after a save, so they cover the stored result as well as
// the object in memory.
TEST_F(SecurityServices, LicencesFromSyncAndFetchAnswerThePermissionQuestions) {
    auto synced = message(QStringLiteral("1"));
    EXPECT_FALSE(synced->isIRMProtected());
    EXPECT_TRUE(synced->messageSupportsReply());
    // With reply refused and no expiry date, the answers must follow the licence flag by flag:
    // forward, export and changing recipients stay allowed, reply and copying do not. A missing
    // expiry date counts as not expired.
    MailModelServices::rightsManagement().setLicense(*synced, parsedLicense(false, std::nullopt));
    ASSERT_TRUE(synced->rightsManagementLicense());
    EXPECT_TRUE(synced->isIRMProtected());
    EXPECT_FALSE(synced->messageSupportsReply());
    EXPECT_FALSE(synced->messageSupportsReplyAllBasedOnIRMPolicies());
    EXPECT_TRUE(synced->messageSupportsForward());
    EXPECT_FALSE(synced->messageSupportsCopyOfContent());
    EXPECT_TRUE(synced->messageSupportsModifyingOfRecipients());
    EXPECT_TRUE(synced->messageSupportsExport());
    EXPECT_FALSE(synced->messageSupportsSendingToOtherApps());
    EXPECT_FALSE(synced->hasMessageContentExpired());
    ASSERT_TRUE(context_->save());

    // A fetch with a licence replaces the old one; a fetch without removes it.
    MailModelServices::rightsManagement().setLicense(*synced, parsedLicense(true, std::nullopt));
    ASSERT_TRUE(context_->save());
    // Still one row after the second setLicense: the earlier licence must not stay behind as an
    // orphan. Reply now answers true, which shows the new flags are in use.
    EXPECT_EQ(countRows(QStringLiteral("RightsManagementLicense")), 1);
    EXPECT_TRUE(synced->messageSupportsReply());
    MailModelServices::rightsManagement().setLicense(*synced, nullptr);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(countRows(QStringLiteral("RightsManagementLicense")), 0);
    EXPECT_FALSE(synced->isIRMProtected());

    // Deleting the message takes its licence along.
    MailModelServices::rightsManagement().setLicense(*synced, parsedLicense(true, std::nullopt));
    ASSERT_TRUE(context_->save());
    context_->deleteObject(synced);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(countRows(QStringLiteral("RightsManagementLicense")), 0);
}

// Takes the whole path from a protocol reply to a stored message: the XML fixture becomes WBXML,
// SyncResponse parses it, and the add command creates the message together with its licence.
TEST_F(SecurityServices, ALicenceInASyncReplyIsStoredWithTheMessage) {
    const auto wbxml = testsupport::xmlToWbxml(
        testsupport::readFixture(QStringLiteral("activesync/sync/reply-add-protected.xml")));
    ASSERT_TRUE(wbxml);
    SyncResponse response(*wbxml, 14.1);
    response.parse();
    const auto collection = response.syncCollectionForFolderId(QStringLiteral("inbox"));
    ASSERT_TRUE(collection && collection->commands);
    // Must be fatal, since the first command is indexed just below.
    ASSERT_EQ(collection->commands->addedCommands().size(), 1u);
    const auto stored =
        MessageItem::createMessageFromActiveSyncAddCommand(collection->commands->addedCommands()[0], inbox_);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(context_->save());
    const auto license = stored->rightsManagementLicense();
    ASSERT_TRUE(license);
    EXPECT_EQ(license->templateName(), u"Do Not Forward");
    EXPECT_EQ(license->contentOwner(), u"owner@example.test");
    // The licence in this reply ends up with the special no-expiration date, so the stored value
    // is compared with that date and the message must not count as expired.
    EXPECT_EQ(license->contentExpiryDate(), RightsManagementLicense::noExpirationDate());
    EXPECT_TRUE(stored->isIRMProtected());
    EXPECT_TRUE(stored->messageSupportsReply());
    EXPECT_FALSE(stored->messageSupportsForward());
    EXPECT_TRUE(stored->messageSupportsExport());
    EXPECT_FALSE(stored->hasMessageContentExpired());
}

// Three messages cover the expiry cases: a date 60 seconds ago, the no-expiration date, and a date
// 3600 seconds ahead. Just the first may be reported as expired, both by the message itself and by
// the search over the context.
TEST_F(SecurityServices, ExpiredContentIsFoundAndPurged) {
    const fnd::Date past = fnd::Date::now().addingTimeInterval(-60);
    auto expired = message(QStringLiteral("old"));
    MailModelServices::rightsManagement().setLicense(*expired, parsedLicense(true, past));
    auto never = message(QStringLiteral("never"));
    MailModelServices::rightsManagement().setLicense(
        *never, parsedLicense(true, RightsManagementLicense::noExpirationDate()));
    auto future = message(QStringLiteral("future"));
    MailModelServices::rightsManagement().setLicense(
        *future, parsedLicense(true, fnd::Date::now().addingTimeInterval(3600)));
    // Gives the expired message a body, so that the purge has something to remove and the BodyItem
    // count can drop to zero.
    auto body = BodyItem::insertInManagedObjectContext(context_);
    body->setBody(QStringLiteral("secret text"));
    expired->setItemBody(body);
    ASSERT_TRUE(context_->save());

    EXPECT_TRUE(expired->hasMessageContentExpired());
    EXPECT_FALSE(never->hasMessageContentExpired());
    EXPECT_FALSE(future->hasMessageContentExpired());
    // Two calls must give equal dates, because a stored expiry is recognised by comparing it with
    // a fresh call.
    EXPECT_EQ(RightsManagementLicense::noExpirationDate(), RightsManagementLicense::noExpirationDate());
    const auto found = MailModelServices::rightsManagement().contentExpiredMessages(context_);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->itemId(), u"old");
    // Purging detaches the body from the message; after the save its row must be gone as well, not
    // merely unlinked.
    found.front()->purgeMessageBodyAndAttachments();
    ASSERT_TRUE(context_->save());
    EXPECT_FALSE(expired->itemBody());
    EXPECT_EQ(countRows(QStringLiteral("BodyItem")), 0);
}

// On a draft, protection follows the template rather than the licence. The test first attaches a
// copied licence, which leaves the draft unprotected, and then a template, which protects it.
TEST_F(SecurityServices, TemplatesOnDraftsAndFromLicences) {
    auto draft = message(QStringLiteral("draft"), 0, drafts_);
    auto received = message(QStringLiteral("received"));
    MailModelServices::rightsManagement().setLicense(*received, parsedLicense(true, std::nullopt));
    // A draft with a licence but no template is not protected there.
    auto copy = RightsManagementLicense::createFromRightsManagementLicense(
        *received->rightsManagementLicense(), context_);
    draft->setRightsManagementLicense(copy);
    EXPECT_FALSE(draft->isIRMProtected());
    EXPECT_EQ(copy->templateID(), u"tmpl-ABC");
    EXPECT_EQ(copy->contentOwner(), u"owner@example.test");
    EXPECT_TRUE(copy->forwardAllowedValue());
    // The copy carries over the template ID, owner and flags, but not the link to the message it
    // was copied from.
    EXPECT_FALSE(copy->inverseMessageItem() == received);

    // A template known only from a licence is made once, then found (ignoring case).
    auto made = RightsManagementTemplate::findOrCreateRightsManagementTemplateFromLicenseWithTemplateID(
        QStringLiteral("TMPL-abc"), context_, account_);
    // The licences hold "tmpl-ABC" while the lookup asks for "TMPL-abc", so a result proves that
    // case is ignored. The template's name is taken from the licence.
    ASSERT_TRUE(made);
    EXPECT_EQ(made->templateName(), u"Do Not Forward");
    ASSERT_TRUE(context_->save());
    auto again = RightsManagementTemplate::findOrCreateRightsManagementTemplateFromLicenseWithTemplateID(
        QStringLiteral("tmpl-abc"), context_, account_);
    // A third spelling, "tmpl-abc", must return the same object; a case-sensitive search would
    // create a duplicate template.
    EXPECT_EQ(again, made);
    // No licence in this test has the ID "0", and the call gives back null, so callers have to
    // check the result.
    EXPECT_FALSE(RightsManagementTemplate::findOrCreateRightsManagementTemplateFromLicenseWithTemplateID(
        QStringLiteral("0"), context_, account_));
    // Setting the link from the draft's side also fills the template's own list of messages,
    // checked after the save.
    draft->setInverseRightsManagementTemplate(made);
    EXPECT_TRUE(draft->isIRMProtected());
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(made->messageItem().size(), 1u);
}

// Covers how long recipient certificates live: they are created with the outbox item, must belong
// to one to survive a save, and are deleted with it.
TEST_F(SecurityServices, RecipientsCertificatesLiveWithTheirOutboxItem) {
    auto outgoing = message(QStringLiteral("out"), 0, outbox_);
    const QByteArray bob = opensslpeer::der(QStringLiteral("bob.pem"));
    auto item = OutboxItem::createWithMessageItem(
        outgoing, 0, QString(), QString(), QString(), QString(), 2,
        {{QStringLiteral("bob@example.com"), {bob}}, {QStringLiteral("nobody@example.com"), {}}});
    ASSERT_TRUE(item);
    ASSERT_TRUE(context_->save());
    const auto rows = item->recipientsPublicCertificates();
    // A recipient without certificates still gets a row, whose certificate data is null. The loop
    // tells rows apart by address and so assumes no order.
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        if (row->emailAddress() == u"bob@example.com")
            EXPECT_EQ(row->publicCertificates(), QList<QByteArray>{bob});
        else
            EXPECT_TRUE(row->publicCertificateData().isNull());
    }
    // One without an outbox item goes at the next save.
    SMimePublicCertificate::createWithEmailAddress(QStringLiteral("orphan@example.com"), {bob}, context_);
    ASSERT_TRUE(context_->save());
    // Two, not three: the orphan was dropped by the save while the item's own rows stayed.
    EXPECT_EQ(countRows(QStringLiteral("SMimePublicCertificate")), 2);
    context_->deleteObject(item);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(countRows(QStringLiteral("SMimePublicCertificate")), 0);
}

// Adds what received S/MIME mail needs: trusted test anchors, an account address, and helpers that
// build a message and run the processing to its end.
class ReceivedSMime : public SecurityServices {
protected:
    void SetUp() override {
        SecurityServices::SetUp();
        opensslpeer::trustTestAnchors();
        // The same address is used when Alice's certificate is stored, which ties that certificate
        // to this account.
        account_->setPrimarySMTPAddress(QStringLiteral("alice@example.com"));
        ASSERT_TRUE(context_->save());
    }
    // A received message from bob whose MIME body is the text.
    MessageItemPtr received(const QByteArray& mime) {
        auto m = message(QStringLiteral("smime"));
        m->populateMessageRecipientInformationFromActiveSync(QStringLiteral("Bob <bob@example.com>"), 3,
                                                             context_);
        auto body = BodyItem::insertInManagedObjectContext(context_);
        body->setMimeBody(QString::fromUtf8(mime));
        body->setBodyTypeValue(4);
        m->setItemBody(body);
        // Marks the message as waiting, so that needsSMimeProcessing answers true before process
        // is called.
        m->setMimeStateValue(SMimeMessageService::kMimeStateNeedsProcessing);
        // A non-fatal check, because GoogleTest's ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(context_->save());
        return m;
    }
    // Processing is asynchronous: the message must report being in progress right after the call,
    // and the result arrives through the callback. The optional separates "not called yet" from
    // "failed"; if nothing arrives within the wait, the check fails and false is returned.
    bool process(const MessageItemPtr& m) {
        std::optional<bool> outcome;
        MailModelServices::sMime().processMimeMessage(m, true, [&](bool succeeded) { outcome = succeeded; });
        EXPECT_TRUE(m->isSMimeProcessingInProgress());
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }, 30));
        return outcome.value_or(false);
    }
    // Runs the openssl command line with the input and returns its output. A non-zero exit code
    // fails the test and prints openssl's error text.
    static QByteArray cli(const QStringList& arguments, const QByteArray& input) {
        const auto run = opensslpeer::openssl(arguments, input);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out;
    }
};

// The plain content that gets signed or encrypted: a text part and a base64 attachment between
// "b1" boundaries. MIME needs the CRLF line ends, and a blank line must separate headers from
// content.
const QByteArray kInner =
    QByteArrayLiteral("Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                      "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                      "Signed and sealed\r\n"
                      "--b1\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--b1--\r\n");

TEST_F(ReceivedSMime, SignedThenEncryptedBodyIsOpenedWithTheAccountsCertificate) {
    // Has to be stored before processing starts, as it supplies the private key that opens the
    // message.
    SMimeCertsManager::setCertData(opensslpeer::read(QStringLiteral("alice.p12")), SMimeOperationEncryption,
                                   QStringLiteral("alice@example.com"), QStringLiteral("secret"),
                                   QStringLiteral("alice.p12"));
    // Signing comes first and encryption wraps the result, so processing must decrypt before it
    // can verify. The intermediate certificate is included so that Bob's chain can be built up to
    // a trusted anchor.
    const QByteArray signedByBob =
        cli({QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-signer"),
             QStringLiteral("bob.pem"), QStringLiteral("-inkey"), QStringLiteral("bob.key"),
             QStringLiteral("-certfile"), QStringLiteral("intermediate.pem")},
            kInner);
    const QByteArray sealed = cli({QStringLiteral("cms"), QStringLiteral("-encrypt"),
                                   QStringLiteral("-aes128"), QStringLiteral("alice.pem")},
                                  signedByBob);
    auto m = received(sealed);
    EXPECT_TRUE(m->needsSMimeProcessing());
    ASSERT_TRUE(process(m));
    EXPECT_FALSE(m->isSMimeProcessingInProgress());
    EXPECT_TRUE(m->isSMimeProcessFinishedSuccesfully());
    // Signed and encrypted ends in 13, whereas the signed-only message further down ends in 11.
    EXPECT_EQ(m->mimeStateValue(), 13);
    EXPECT_TRUE(m->isEncrypted());
    EXPECT_TRUE(m->isSigned());
    EXPECT_TRUE(m->itemBody()->body().contains(u"Signed and sealed"));
    ASSERT_EQ(m->fileAttachments().size(), 1u);
    EXPECT_EQ(m->fileAttachments().front()->displayName(), u"data.bin");
    EXPECT_TRUE(m->fileAttachments().front()->isEncryptedValue());
    const auto info = SMimeMessageService::certificateInfo(*m);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->crypto, 4u);
    EXPECT_TRUE(info->isCertTrusted());
    // Lists the signer alone, although the message also carries the intermediate certificate.
    ASSERT_EQ(info->signingCertificates.size(), 1u);
    EXPECT_EQ(info->signingCertificates[0]->subjectCommonName(), u"Bob Example");
    // Processing records when the signer was verified; the re-check below depends on this date.
    EXPECT_TRUE(info->lastCertVerifyDate.has_value());

    // Re-checking is not due yet: nothing happens.
    bool called = false;
    MailModelServices::sMime().verifySMimeCertificateOnCompletion(m, [&] { called = true; });
    EXPECT_FALSE(called);
}

// The message is encrypted for Alice, but her key is not stored in this test. Processing must then
// finish with false, put the message in the failed state and keep a decryption error in its
// certificate info.
TEST_F(ReceivedSMime, WithoutTheCertificateProcessingFails) {
    const QByteArray sealed = cli({QStringLiteral("cms"), QStringLiteral("-encrypt"),
                                   QStringLiteral("-aes128"), QStringLiteral("alice.pem")},
                                  kInner);
    auto m = received(sealed);
    EXPECT_FALSE(process(m));
    EXPECT_EQ(m->mimeStateValue(), SMimeMessageService::kMimeStateFailed);
    EXPECT_TRUE(m->isSMimeProcessFailed());
    const auto info = SMimeMessageService::certificateInfo(*m);
    ASSERT_TRUE(info && info->error());
    EXPECT_TRUE(SMimeErrors::isDecryptionError(*info->error()));
}

// Leaves out the intermediate certificate, so Bob's issuer can't be found. That is a matter of
// trust, not a processing failure: process returns true and the body is readable, while the
// certificate info reports the unknown issuer.
TEST_F(ReceivedSMime, AnUntrustedSignerIsReportedAndRecheckedLater) {
    const QByteArray signedByBob =
        cli({QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-signer"),
             QStringLiteral("bob.pem"), QStringLiteral("-inkey"), QStringLiteral("bob.key")},
            kInner);
    auto m = received(signedByBob);
    ASSERT_TRUE(process(m));
    EXPECT_EQ(m->mimeStateValue(), 11);
    auto info = SMimeMessageService::certificateInfo(*m);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isCertTrusted());
    EXPECT_EQ(info->errorStringForSigningCertError(),
              fnd::Bundle::mainBundle().localizedString(QStringLiteral("SMimeCertIssuerUnknown"), QString()));
    EXPECT_TRUE(m->itemBody()->body().contains(u"Signed and sealed"));

    // Two days later the signer is checked again.
    info->lastCertVerifyDate = fnd::Date::now().addingTimeInterval(-3 * 86400);
    m->setCertificateInfo(info->archivedData());
    ASSERT_TRUE(context_->save());
    bool called = false;
    MailModelServices::sMime().verifySMimeCertificateOnCompletion(m, [&] { called = true; });
    // Unlike the re-check right after processing, this one must call back, and it may do so later,
    // hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return called; }, 30));
    // Read again from the message, because the earlier object still holds the old date. The new
    // check must have renewed it, so none is due now.
    info = SMimeMessageService::certificateInfo(*m);
    EXPECT_FALSE(info->needsCertsVerificationNow());
}

} // namespace security_services_tests
