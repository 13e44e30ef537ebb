// Importing a certificate attachment through the alerts of the import flow, offscreen: the password
// prompt (asked again after a wrong password), the address check, signing-only and both-purpose
// certificates (the choice sheet), the first-time and repeat messages and the turn-on action; the
// prompt's screenshot is "certificate-import-password.png".
#include "OpenSslPki.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "mail/FileAttachment.h"
#include "mime/MimeAttachment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "smime/SMimeCertsManager.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/security/AttachmentCertificateImport.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace certificate_import_test {

using namespace ui;

// Runs the import flow over a store in a temporary folder and an empty screen in a window, then
// checks the alerts shown and the certificates stored. A test makes an attachment, hands it to
// AttachmentCertificateImport and plays the user through answer or a tap. Later steps may come
// after the call that starts them, so tests wait for the next alert or sheet before going on. The
// shared store and the stored certificates reach beyond one test, so TearDown clears both. In the
// certificate lookups, operation 1 is signing and 2 is encryption.
class CertificateImport : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder.
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        // Installed for the whole process; TearDown takes it out again so that the next test does
        // not find a store whose folder is gone.
        StoreStack::setSharedInstance(stack_);
        context_ = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            QStringLiteral("mail.example.test"), QStringLiteral("https"), 443, QStringLiteral("me"),
            QString(), QString(), false, context_);
        ASSERT_TRUE(context_->save());
        // The manager is one shared instance, so whatever an earlier test left in its cache is
        // dropped before this one looks up a certificate.
        SMimeCertsManager::sharedInstance().clearCache();
        window_ = std::make_shared<Window>(QRectF(0, 0, 375, 667));
        screen_ = std::make_shared<ViewController>();
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // Whatever alert is still up goes before its window.
        if (screen_->presentedViewController())
            screen_->dismissViewControllerAnimated(false);
        // The window lets go of its root, then goes itself, and the screen is released last, so
        // the controller outlives the window that showed it.
        window_->setRootViewController(nullptr);
        window_.reset();
        screen_.reset();
        SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(1);
        SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(2);
        StoreStack::setSharedInstance(nullptr);
    }

    std::shared_ptr<FileAttachment> attachment(const char* file, const QString& accountAddress) {
        account_->setPrimarySMTPAddress(accountAddress);
        // Apart from the type, the file name is the only text given; the signing test expects it
        // back as the stored certificate's name.
        MimeAttachment mime(QString(), QString(), QString::fromUtf8(file), QString(),
                            QStringLiteral("application/x-pkcs12"), false, 0);
        mime.data = opensslpeer::read(QString::fromUtf8(file));
        auto stored = FileAttachment::createFromMimeAttachment(mime, false, context_, std::nullopt);
        stored->setExchangeAccount(account_);
        EXPECT_TRUE(context_->save());
        return stored;
    }

    // Null both when nothing is presented and when the presented screen is not an alert, so wait
    // conditions test it before reading the title.
    AlertController* shownAlert() {
        return dynamic_cast<AlertController*>(screen_->presentedViewController());
    }

    // Answers the shown alert with the action of that title (typing the password first, if given).
    void answer(const QString& actionTitle, const QString& password = {}) {
        AlertController* alert = shownAlert();
        // A fatal check in a helper ends only the helper: the failure is recorded and the calling
        // test goes on.
        ASSERT_NE(alert, nullptr);
        // The default argument is a null string and means type nothing; an empty string that is
        // not null would still be typed. The alert must have a text field when a password is
        // given.
        if (!password.isNull())
            alert->textFields().front()->setText(password);
        for (const auto& action : alert->actions()) {
            if (action->title() == actionTitle) {
                alert->performAction(action);
                // Leaves at once, because the action may take the alert down and the loop must not
                // go on over its actions.
                return;
            }
        }
        FAIL() << "no action " << actionTitle.toStdString();
    }

    // Declared first so that it is destroyed last, after the members that work on files in the
    // folder.
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> screen_;
};

TEST_F(CertificateImport, SigningCertificateWithAWrongPasswordFirst) {
    auto file = attachment("signonly.p12", QStringLiteral("signonly@example.com"));
    AttachmentCertificateImport import(screen_, {});
    import.promptForCertPassword(file, nullptr);
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->title(), u"Certificate password");
    EXPECT_TRUE(shownAlert()->textFields().front()->isSecureTextEntry());
    window_->layoutIfNeeded();
    uitest::saveScreenshot(*window_, QStringLiteral("certificate-import-password"));
    answer(QStringLiteral("OK"), QStringLiteral("wrong"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shownAlert() && shownAlert()->title() == u"Certificate password"; }));
    // The certificate has one purpose, so the result follows the password directly, with no choice
    // sheet between.
    answer(QStringLiteral("OK"), QStringLiteral("secret"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shownAlert() && shownAlert()->title() == u"Certificate Imported"; }));
    EXPECT_EQ(shownAlert()->message(), u"Teku Mail has identified this as a signing certificate.");
    const auto stored =
        SMimeCertsManager::getCertForSMimeOperation(1, QStringLiteral("signonly@example.com"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->certificateName, u"signonly.p12");
    // The other purpose must stay empty: a signing certificate is not stored for encryption as
    // well.
    EXPECT_FALSE(SMimeCertsManager::getCertForSMimeOperation(2, QStringLiteral("signonly@example.com")));
    answer(QStringLiteral("Turn on Signing"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return account_->smimeSignMessagesValue(); }));
    // Nothing in this test turned this on before, so the alert's action has to set it along with
    // signing.
    EXPECT_TRUE(account_->smimeEnabledValue());
}

TEST_F(CertificateImport, BothPurposesOfferAChoiceAndAnotherAddressIsRefused) {
    auto file = attachment("alice.p12", QStringLiteral("alice@example.com"));
    // Set and saved before the import, since the last message depends on what the account already
    // has turned on.
    account_->setSmimeEnabledValue(true);
    account_->setSmimeEncryptMessagesValue(true);
    ASSERT_TRUE(context_->save());
    AttachmentCertificateImport import(screen_, {});
    import.promptForCertPassword(file, nullptr);
    answer(QStringLiteral("OK"), QStringLiteral("secret"));
    // The choice: the toolkit's action sheet over the screen (phone), answered by a tap on its row.
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        sheet = screen_->view()->firstSubviewOfKind<CustomActionSheet>();
        // Waits until the sheet is fully opaque, so that the picture and the tap do not meet it
        // halfway through its fade.
        return sheet && sheet->alpha() == 1.0;
    }));
    ASSERT_EQ(sheet->tableView()->numberOfRowsInSection(0), 3);
    window_->layoutIfNeeded();
    { uitest::saveScreenshot(*window_, QStringLiteral("certificate-import-choice")); }
    // Encryption is the middle of the three rows, index 1.
    auto* encryption = sheet->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(encryption, nullptr);
    EXPECT_EQ(encryption->textLabel()->text(), u"Import as Encryption Certificate");
    uitest::tap(*encryption);
    // Encryption is on already: the repeat message.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shownAlert() && shownAlert()->title() == u"Certificate Imported"; }));
    EXPECT_EQ(shownAlert()->message(), u"Your messages will now be encrypted.");
    EXPECT_TRUE(SMimeCertsManager::getCertForSMimeOperation(2, QStringLiteral("alice@example.com")));
    // The file could serve both purposes, but only the chosen one is stored.
    EXPECT_FALSE(SMimeCertsManager::getCertForSMimeOperation(1, QStringLiteral("alice@example.com")));
    answer(QStringLiteral("Close"));
    // The next prompt goes up on the same screen, so this alert must be gone first, or the next
    // answer could reach the wrong one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shownAlert(); }));

    // The certificate is bob's while the account's address is still alice's, which is the mismatch
    // being tested.
    auto other = attachment("bob.p12", QStringLiteral("alice@example.com"));
    import.promptForCertPassword(other, nullptr);
    answer(QStringLiteral("OK"), QStringLiteral("secret"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shownAlert() && shownAlert()->title() == u"Certificate Import Failed"; }));
    // Signing is the purpose to look at: encryption already holds the certificate from the first
    // half of the test.
    EXPECT_FALSE(SMimeCertsManager::getCertForSMimeOperation(1, QStringLiteral("alice@example.com")));
}

namespace {
// Gives the table a single row, so that the tablet's popover has something to point at.
struct OneAttachmentRow : TableViewDataSource {
    qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel()->setText(u"alice.p12"_qs);
        return cell;
    }
};
} // namespace

TEST_F(CertificateImport, OnTheTabletTheChoicePointsAtTheRowAndATapOutsideCancels) {
    // Set before the flow starts, since the idiom decides between a sheet over the screen and a
    // popover.
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    window_->setFrame(QRectF(0, 0, 1024, 768));
    auto rows = std::make_shared<OneAttachmentRow>();
    auto table = std::make_shared<TableView>(QRectF(0, 0, 1024, 300));
    table->setDataSource(rows);
    screen_->view()->addSubview(table);
    window_->layoutIfNeeded();
    auto file = attachment("alice.p12", QStringLiteral("alice@example.com"));
    AttachmentCertificateImport import(screen_, {});
    import.promptForCertPasswordFromIndexPath({0, 0}, table.get(), file, nullptr);
    answer(QStringLiteral("OK"), QStringLiteral("secret"));
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Cleared on each try, so a sheet found earlier and gone since is not kept.
        sheet = nullptr;
        // The sheet sits in the popover here, so the search covers the widgets of the whole window
        // at every depth, not just the screen's view.
        for (QWidget* widget : window_->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<CustomActionSheet*>(widget))
                sheet = found;
        return sheet && sheet->popoverController() && sheet->popoverController()->isPopoverVisible();
    }));
    auto popover = sheet->popoverController();
    // No cancel row is needed where a tap outside cancels.
    EXPECT_FALSE(sheet->hasCancelButton());
    EXPECT_EQ(popover->indexPath(), std::optional<IndexPath>(IndexPath{0, 0}));
    // Below the row it points at.
    const QRectF row = table->convertRectToView(table->rectForRowAtIndexPath({0, 0}), nullptr);
    // Measured from the middle of the row, with half a point for rounding: for a row from 0 to 44
    // the popover may start at 21.5 or lower.
    EXPECT_GE(popover->popoverView()->frame().top(), row.center().y() - 0.5);
    window_->layoutIfNeeded();
    uitest::saveScreenshot(*window_, QStringLiteral("certificate-import-choice-tablet"));

    // Inside the 1024 by 768 window but below the table, which ends at 300, and away from the
    // popover near the top.
    uitest::tapAt(*window_, QPointF(900, 700));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover->isPopoverVisible(); }));
    // The password was accepted, yet cancelling the choice must store nothing for either purpose.
    EXPECT_FALSE(SMimeCertsManager::getCertForSMimeOperation(1, QStringLiteral("alice@example.com")));
    EXPECT_FALSE(SMimeCertsManager::getCertForSMimeOperation(2, QStringLiteral("alice@example.com")));
    Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
}

} // namespace certificate_import_test
