// Rights-managed mail on the scripted ActiveSync stand-in (tests/peers/eas_stub), not the real
// server: SOGo has no rights management, so the stand-in plays a server whose Sync sends a message
// under a rights template. The account controller syncs it into the store as it would from any
// server; the message screen, opened with a real tap, shows the rights-management bar with the
// template's details and offers only what the license allows.
#include "ControllerTestSupport.h"
#include "MessageScreenDriver.h"
#include "mail/MailModelServices.h"
#include "mail/MessageSecurityServices.h"
#include "platform/store/Predicate.h"
#include "store/RightsManagementLicense.h"
#include "store/StoreLog.h"
#include "ui/toolkit/StatusViews.h"

#include <gtest/gtest.h>

namespace message_view_rights_stub_test {

using namespace Qt::StringLiterals;
using messageviewtest::MessageScreenDriver;

namespace {

// The stand-in's Sync reply: one message of the Inbox under the "Do Not Forward" template.
easstub::Reply restrictedMailSync(const QString& folderId, const QString& subject) {
    // The template is filled by one arg call: the folder id replaces %1 and the subject %2. Both
    // go in as raw XML text, so a subject holding an ampersand or a less-than sign has to come in
    // already escaped. The HTML body is escaped for the same reason: it must reach the encoder as
    // character data, not as child elements of the Data element.
    const QString xml =
        u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
        u"\"http://www.microsoft.com/\">"
        u"<Sync xmlns=\"AirSync:\" xmlns:email=\"Email:\" xmlns:base=\"AirSyncBase:\" "
        u"xmlns:rm=\"RightsManagement:\"><Collections><Collection><SyncKey>2</SyncKey>"
        u"<CollectionId>%1</CollectionId><Status>1</Status><Commands><Add><ServerId>rm-1</ServerId>"
        u"<ApplicationData>"
        u"<email:To>\"Alice\" &lt;alice@example.test&gt;</email:To>"
        u"<email:From>\"Bob Builder\" &lt;bob@example.test&gt;</email:From>"
        u"<email:Subject>%2</email:Subject>"
        u"<email:DateReceived>2026-12-01T10:00:00.000Z</email:DateReceived>"
        u"<email:Read>0</email:Read>"
        u"<base:Body><base:Type>2</base:Type><base:EstimatedDataSize>40</base:EstimatedDataSize>"
        u"<base:Data>&lt;p&gt;The restricted figures.&lt;/p&gt;</base:Data></base:Body>"
        u"<rm:RightsManagementLicense>"
        u"<rm:EditAllowed>0</rm:EditAllowed><rm:ReplyAllowed>1</rm:ReplyAllowed>"
        u"<rm:ReplyAllAllowed>1</rm:ReplyAllAllowed><rm:ForwardAllowed>0</rm:ForwardAllowed>"
        u"<rm:ModifyRecipientsAllowed>0</rm:ModifyRecipientsAllowed><rm:ExtractAllowed>0</rm:ExtractAllowed>"
        u"<rm:PrintAllowed>0</rm:PrintAllowed><rm:ExportAllowed>0</rm:ExportAllowed>"
        u"<rm:ProgrammaticAccessAllowed>0</rm:ProgrammaticAccessAllowed>"
        u"<rm:ContentExpiryDate>9999-12-30T23:59:59.999Z</rm:ContentExpiryDate>"
        u"<rm:TemplateID>cf5cf348-a8d7-40d5-91ef-a600b88a395d</rm:TemplateID>"
        u"<rm:TemplateName>Do Not Forward</rm:TemplateName>"
        u"<rm:TemplateDescription>Recipients can read this message, but cannot forward, print or copy "
        u"content.</rm:TemplateDescription>"
        u"<rm:ContentOwner>bob@example.test</rm:ContentOwner>"
        u"</rm:RightsManagementLicense>"
        u"</ApplicationData></Add></Commands></Collection></Collections></Sync>"_s.arg(folderId, subject);
    easstub::Reply reply;
    reply.match = u"Sync"_s;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    // A failed encoding becomes an empty body here, which the check below turns into a test
    // failure with its cause.
    reply.body = testsupport::xmlToWbxml(xml).value_or(QByteArray());
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which does not
    // compile in a function that returns a Reply.
    EXPECT_FALSE(reply.body.isEmpty()) << "libwbxml2 did not encode the reply";
    return reply;
}

} // namespace

// Joins the controller fixture, which supplies the account and the store, with the driver that
// opens and taps the message screen. SetUp builds from the store up to the screens, and TearDown
// starts with the screens and leaves the base fixture for last.
class MessageViewRightsStub : public controllertestsupport::ControllerTest, public MessageScreenDriver {
protected:
    void SetUp() override {
        // A fatal failure inside a helper returns only from that helper. The wrapper ends SetUp as
        // well, so nothing below runs without a fixture or an account.
        ASSERT_NO_FATAL_FAILURE(ControllerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(makeAccount());
        installMessageSecurityServices();
        stack()->registerForSaveMerges();
        setUpScreens();
    }
    void TearDown() override {
        tearDownScreens();
        // These services are set through static calls and would outlive the fixture, so they are
        // cleared for whichever test runs next in the process.
        MailModelServices::setSMime(nullptr);
        MailModelServices::setRightsManagement(nullptr);
        stack()->unregisterForSaveMerges();
        ControllerTest::TearDown();
    }
};

TEST_F(MessageViewRightsStub, ASyncedMessageUnderARightsTemplateShowsItsBar) {
    const QString subject = u"Restricted figures"_s;
    // Queued before the sync starts, so that the reply is already waiting when the Sync request
    // arrives.
    easstub::enqueue(restrictedMailSync(kInboxId, subject));
    fnd::Error error;
    ASSERT_TRUE(
        ASController::sharedInstance().syncFolderContentForAccountId(accountId, {kInboxId}, nullptr, &error))
        << error.description().toStdString();

    const auto context = stack()->managedObjectContext();
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(_MessageItemAttributes::subject) == subject;
    MessageItemPtr message;
    // The fetch is repeated until this context sees the synced message. The lambda captures by
    // reference, so the message found in the last round stays available below.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        message = StoreLog::fetchFirst<MessageItem>(context, request);
        return message != nullptr;
    }));
    const auto license = message->rightsManagementLicense();
    ASSERT_TRUE(license) << "the license was not stored with the synced message";
    EXPECT_EQ(license->templateName(), u"Do Not Forward"_s);
    // The reply carries ForwardAllowed 0, which must read back from the store as false.
    EXPECT_FALSE(license->forwardAllowedValue());

    showList({message}, context, account(context));
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->irmIndicatorView()->isHidden());
    EXPECT_EQ(screen->irmIndicatorView()->messageLabel()->text(), u"This mail is restricted."_s);
    EXPECT_TRUE(screen->bodyWebView()->plainText().contains(u"The restricted figures."_s));
    // Waits for the text to be painted, so that the screenshot does not catch a body that is
    // loaded but still blank.
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_rights_stand_in"_s);
    // What the license allows: Reply, not Forward.
    tapItem(*screen->replyButton());
    const QStringList rows = sheetRows(waitForSheet(*screen));
    // The list compares whole entries, so a "Reply All" row alone would not satisfy this.
    EXPECT_TRUE(rows.contains(u"Reply"_s)) << rows.join(u", ").toStdString();
    // The forbidden action is expected to stay in the sheet, marked as off. A sheet that left it
    // out would fail here too.
    EXPECT_TRUE(rows.contains(u"Forward (off)"_s)) << rows.join(u", ").toStdString();
}

} // namespace message_view_rights_stub_test
