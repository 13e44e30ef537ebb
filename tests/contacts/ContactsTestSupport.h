// Shared set-up of the contacts model tests: a store stack over a fresh Documents folder, an account
// with a contacts folder and an Inbox, and a python3 runner for the independent readers (vobject,
// ICU, khard).
#pragma once

#include "LogCapture.h"
#include "TestSupport.h"
#include "contacts/ManagedObjectContact.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace contactstest {

class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A device-made contact in the contacts folder, unsaved.
    ManagedObjectContactPtr contact(const QString& first, const QString& last);
    ManagedObjectContactPtr savedContact(const QString& first, const QString& last);

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    TKExchangeAccountPtr account_;
    FolderPtr contacts_;
    FolderPtr inbox_;
};

// Runs `script` with /usr/bin/python3 and the arguments; its standard output. A script that fails
// fails the test (the output then holds its error).
QByteArray runPython(const QString& script, const QStringList& arguments = {});

} // namespace contactstest
