// An e-mail address with an optional display name, as the writer puts it into the From, To, Cc and
// Bcc headers.
#pragma once

#include <QtCore/QString>

class Address {
public:
    Address() = default;
    Address(QString emailAddress, QString displayName)
        : emailAddress(std::move(emailAddress))
        , displayName(std::move(displayName)) {}

    // The mailbox text: the encoded display name, " <", the address and ">"; without a display name
    // (null), the address alone.
    QString toHeader() const;

    QString emailAddress; // the addr-spec, written unchanged
    QString displayName;  // null for none
};
