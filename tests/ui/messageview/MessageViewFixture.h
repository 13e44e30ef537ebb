// The message screen's test fixture over a store: an account and its folders (the mail tests'
// set-up, with the saves of worker contexts merged into the main context as the shell does), the
// screen driver, and helpers that make messages.
#pragma once

#include "MailTestSupport.h"
#include "MessageScreenDriver.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"

namespace messageviewtest {

class MessageViewFixture : public mailtest::MailTest, public MessageScreenDriver {
protected:
    void SetUp() override {
        mailtest::MailTest::SetUp();
        stack_->registerForSaveMerges();
        setUpScreens();
    }
    void TearDown() override {
        tearDownScreens();
        stack_->unregisterForSaveMerges();
        mailtest::MailTest::TearDown();
    }
    void showList(std::vector<MessageItemPtr> messages) {
        MessageScreenDriver::showList(std::move(messages), context_, account_);
    }
    MessageItemPtr htmlMessage(const QString& itemId, const QString& html) {
        auto m = message(itemId);
        m->setItemBody(BodyItem::createFromHtml(html, context_));
        return m;
    }
    std::shared_ptr<MessageEmailAddress> address(const QString& email, const QString& name) {
        return MessageEmailAddress::createWithEmailAddress(email, name, context_);
    }
};

} // namespace messageviewtest
