// A store with one logged-on account and recording shell services, shared by the shell's tests.
#pragma once

#include "TestSupport.h"
#include "app/shell/ShellServices.h"
#include "mail/MessageItem.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QProcess>
#include <gtest/gtest.h>

namespace shell_fixture {

using namespace Qt::StringLiterals;

// One record serves both compose functions, so a test sees their calls in a single sequence;
// replyAll is true only for calls of presentReplyAllToMessage.
struct ComposeCall {
    std::shared_ptr<MessageItem> message;
    std::vector<std::shared_ptr<FileAttachment>> additional;
    std::optional<fnd::Url> sendReturnUrl;
    std::optional<fnd::Url> cancelReturnUrl;
    bool replyAll = false;
};

// Each test starts with a new store, new services and empty recordings, because the shared store
// and user manager are static state that would otherwise carry over from the test before.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        shell_ = std::make_shared<ShellServices>();
        TKUserManager::resetSharedInstanceForTesting();
        compose_.clear();
        alerts_.clear();
        cancelledNotifications_ = 0;
        stack_ = std::make_shared<StoreStack>();
        // Code that asks for the shared stack gets the same one the test holds in stack_.
        StoreStack::setSharedInstance(stack_);
        ShellServices& services = *shell_;
        // The functions below capture this, so they may be called only while the fixture lives,
        // even if a delegate keeps the services longer.
        services.presentComposeMessage =
            [this](const std::shared_ptr<MessageItem>& message,
                   const std::vector<std::shared_ptr<FileAttachment>>& additional,
                   const std::optional<fnd::Url>& send, const std::optional<fnd::Url>& cancel) {
                compose_.push_back({message, additional, send, cancel, false});
            };
        services.presentReplyAllToMessage =
            [this](const std::shared_ptr<MessageItem>& message,
                   const std::vector<std::shared_ptr<FileAttachment>>& additional,
                   const std::optional<fnd::Url>& send, const std::optional<fnd::Url>& cancel) {
                compose_.push_back({message, additional, send, cancel, true});
            };
        // Title and text are joined with a bar: an alert with title "A" and text "B" is recorded
        // as "A|B".
        services.showAlert = [this](const QString& title, const QString& message) {
            alerts_ << title + u"|"_s + message;
        };
        services.cancelAllLocalNotifications = [this] { ++cancelledNotifications_; };
    }
    void TearDown() override {
        shell_.reset();
        // The shared stack is withdrawn before the fixture drops its own pointer, and the user
        // manager is reset so that the logged-on account id does not outlast its store.
        StoreStack::setSharedInstance(nullptr);
        stack_.reset();
        TKUserManager::resetSharedInstanceForTesting();
    }

    // A saved account, logged on, with a plain-text signature that is appended.
    std::shared_ptr<TKExchangeAccount> makeAccount() {
        auto context = stack_->managedObjectContext();
        auto account = TKExchangeAccount::createAccountWithHostname(u"mail.example.org"_s, u"https"_s, 443,
                                                                    u"jane.doe"_s, u"CORP"_s, QString(),
                                                                    false, u"Jane <Doe>"_s, context);
        EXPECT_TRUE(account);
        account->setAppendSignatureValue(true);
        // Saved before the log-on, so the id given to the user manager belongs to an account
        // already in the store. The checks are EXPECT ones because gtest's ASSERT needs a function
        // that returns void.
        EXPECT_TRUE(context->save().ok());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        return account;
    }

    // Runs python3 with the script; its standard output.
    static QByteArray python(const QString& script, const QStringList& arguments = {}) {
        QProcess process;
        // The script is passed as -c text, so its own arguments start at sys.argv[1].
        process.start(u"/usr/bin/python3"_s, QStringList{u"-c"_s, script} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    std::shared_ptr<StoreStack> stack_;
    // The shell's functions the cases' delegates are given, recording.
    std::shared_ptr<ShellServices> shell_;
    std::vector<ComposeCall> compose_;
    QStringList alerts_;
    int cancelledNotifications_ = 0;
};

} // namespace shell_fixture
