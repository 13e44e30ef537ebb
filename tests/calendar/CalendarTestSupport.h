// What the calendar model's tests share: times written as text, and a store of its own for each case
// with one account and its calendar folder.
#pragma once

#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace calendartest {

// An ISO 8601 time ("2024-03-05T09:00:00Z").
inline fnd::Date utc(const char* text) {
    return fnd::Date::fromMSecsSinceEpoch(
        QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch());
}

class CalendarStoreTest : public ::testing::Test {
protected:
    // The store, the account ("me", me@example.test, domain "CORP", with that signature) and its
    // calendar folder, saved.
    void setUpStore(const QString& signature = {}) {
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
        TKUserManager::resetSharedInstanceForTesting();
        Settings::clearCachedSettings();
        context_ = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            QStringLiteral("mail.example.test"), QStringLiteral("https"), 443, QStringLiteral("me"),
            QStringLiteral("CORP"), QString(), false, signature, context_);
        ASSERT_TRUE(account_);
        account_->setPrimarySMTPAddress(QStringLiteral("me@example.test"));
        calendar_ = Folder::createFolderWithDisplayName(QStringLiteral("Calendar"),
                                                        QStringLiteral("calendar"), QStringLiteral("0"),
                                                        FolderTypeCalendar, QStringLiteral("5"), account_);
        ASSERT_TRUE(calendar_);
        ASSERT_TRUE(context_->save().ok());
    }
    void TearDown() override {
        StoreStack::setSharedInstance(nullptr);
        context_.reset();
        stack_.reset();
    }

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    TKExchangeAccountPtr account_;
    FolderPtr calendar_;
};

} // namespace calendartest
