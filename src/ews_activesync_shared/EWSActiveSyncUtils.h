// Names of the account error states, for the log lines of the ActiveSync side.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

enum AccountErrorState : quint64 {
    AccountErrorStateNormal = 0,
    AccountErrorStateAuthError = 1,
    AccountErrorStateThrottled = 2,
};

class EWSActiveSyncUtils {
public:
    // "AccountErrorStateNormal", "AccountErrorStateAuthError", "AccountErrorStateThrottled"; a null
    // text for any other value.
    static QString descriptionForAccountErrorState(quint64 state);
};
