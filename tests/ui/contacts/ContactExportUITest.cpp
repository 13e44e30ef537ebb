// The contact export over a screen, driven offscreen: the busy overlay, the success message with the
// policy notice (screenshots), the refusal alert; the access question answered by a real tap.
#include "ui/contacts/ContactExportUI.h"

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace contact_export_ui_test {

using namespace Qt::StringLiterals;

namespace {

// Both tests run on process-wide state: the shared store stack and the address book's root path,
// access prompt and authorization status. SetUp points the first two at temporary directories,
// TearDown clears the prompt and the shared stack, and each test sets the status it starts from,
// so neither depends on the order they run in.
class ContactExportScreen : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        ASSERT_TRUE(documents_.isValid() && root_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        // The export calls below pass URI strings and no context, so this test's stack is made the
        // shared one before any of them runs.
        StoreStack::setSharedInstance(stack_);
        context_ = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"me"_s, QString(), QString(), false, context_);
        folder_ = Folder::createFolderWithDisplayName(u"Contacts"_s, u"contacts"_s, u"0"_s,
                                                      FolderTypeContacts, u"1"_s, account_);
        ASSERT_TRUE(context_->save());
        // The exported cards land under this directory, where the success test counts them.
        IOSAddressBook::setRootPath(root_.path());
        screen = root;
        screen->view()->setBackgroundColor(Qt::white);
    }
    void TearDown() override {
        IOSAddressBook::setAccessPrompt({});
        // `screen` is a second reference to the base fixture's `root`, so it is let go before the
        // base tears down.
        screen.reset();
        uitest::ScreenFixture::TearDown();
        // The shared reference goes before the fixture's own, so that `stack_.reset()` does not
        // leave the stack held there.
        StoreStack::setSharedInstance(nullptr);
        context_.reset();
        stack_.reset();
    }
    // The contact is saved before its URI is read, so the URI names a contact the store already
    // holds.
    QString contactURI(const QString& first) {
        auto c =
            ManagedObjectContact::createWithAccountId(account_->accountId(), folder_->folderId(), context_);
        c->setFirstName(first);
        c->setLastName(u"Export"_s);
        EXPECT_TRUE(context_->save());
        return c->objectID().uriRepresentation();
    }
    // Looks at the direct subviews alone and gives null when none is a StatusView. The view owns
    // the result, so the tests ask again after each wait instead of keeping the pointer.
    StatusView* overlay() const {
        for (const auto& child : screen->view()->subviews()) {
            if (auto* status = dynamic_cast<StatusView*>(child.get()))
                return status;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so both directories, declared first, outlast the
    // store objects below.
    QTemporaryDir documents_;
    QTemporaryDir root_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<Folder> folder_;
    std::shared_ptr<ui::ViewController> screen;
};

} // namespace

TEST_F(ContactExportScreen, AskedOnceThenBusyThenExported) {
    IOSAddressBook::setAuthorizationStatus(0);
    ContactExportUI::installAccessPrompt();
    const std::vector<QString> uris = {contactURI(u"Anna"_s), contactURI(u"Bob"_s)};
    // Empty until the callback runs, which tells "not finished" from "finished with false".
    std::optional<bool> done;
    ContactExportUI::exportContactsToAddressBook(uris, screen->view(), [&done](bool ok) { done = ok; });
    // Checked without a wait: the overlay has to be up when the export call returns, before the
    // question is answered.
    ASSERT_TRUE(overlay());
    EXPECT_TRUE(overlay()->hasBusyIndicator());
    saveScreenshot(u"contact-export-busy"_s);

    // The question, answered by a tap on "OK".
    ASSERT_TRUE(testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }));
    saveScreenshot(u"contact-export-question"_s);
    auto* ok = window->findChild<ui::Button*>(u"AlertAction:OK"_s);
    ASSERT_TRUE(ok);
    uitest::tap(*ok);
    ASSERT_TRUE(testsupport::waitUntil([&done] { return done.has_value(); }, 30));
    EXPECT_TRUE(*done);
    EXPECT_EQ(IOSAddressBook::authorizationStatus(), 3);
    // The success message still has to stand when the callback has run; its removal is awaited
    // last.
    ASSERT_TRUE(overlay());
    ASSERT_TRUE(overlay()->messageLabel());
    EXPECT_EQ(overlay()->messageLabel()->text(), u"Contacts exported successfully"_s);
    saveScreenshot(u"contact-export-success"_s);
    // Two URIs went in, so two cards are expected, one for Anna and one for Bob.
    EXPECT_EQ(QDir(root_.filePath(u"teku-mail"_s)).entryList({u"*.vcf"_s}, QDir::Files).size(), 2);
    // The overlay fades and is removed.
    EXPECT_TRUE(testsupport::waitUntil([this] { return overlay() == nullptr; }, 10));
}

TEST_F(ContactExportScreen, ARefusalShowsThePrivacyAlert) {
    IOSAddressBook::setAuthorizationStatus(2);
    std::optional<bool> done;
    ContactExportUI::exportContactsToAddressBook({contactURI(u"Carl"_s)}, screen->view(),
                                                 [&done](bool ok) { done = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&done] { return done.has_value(); }));
    EXPECT_FALSE(*done);
    // A refusal has to leave no overlay behind, just the one alert.
    EXPECT_EQ(overlay(), nullptr);
    ASSERT_EQ(ui::AlertView::visibleAlertViews().size(), 1u);
    saveScreenshot(u"contact-export-denied"_s);
}

} // namespace contact_export_ui_test
