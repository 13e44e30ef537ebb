/*
 * Trims identifiers before the base setter gets them, and counts deletions across all accounts.
 */
#include "storetest/Account.h"

void Account::awakeFromInsert() {
    setPrimitiveDisplayName(QStringLiteral("New account"));
}

void Account::prepareForDeletion() {
    ++deletionsPrepared;
}

void Account::setAccountId(const QString& value) {
    _Account::setAccountId(value.trimmed());
}
