// An e-mail address with an optional display name, as the writer puts it into the From, To, Cc and
// Bcc headers.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

class Address {
public:
    Address() = default;
    Address(QString emailAddress, QString displayName)
        : emailAddress(std::move(emailAddress))
        , displayName(std::move(displayName)) {}

    // The mailbox text: the encoded or quoted display name, " <", the address and ">"; without a
    // display name (null), the address alone. The address is written as it stands, trimmed of
    // surrounding white space: the writer refuses a message whose address is not one mailbox
    // address (isSingleMailboxAddress) before it writes anything.
    QString toHeader() const;

    // Whether `text` (surrounding white space aside) is exactly one mailbox address of RFC 5322: a
    // local part, "@" and a domain, without comments or folded white space. The local part is a
    // dot-atom or a quoted string, the domain a dot-atom or an address literal in brackets;
    // characters beyond ASCII count as atom characters (RFC 6532). A second address, angle brackets,
    // a comma, a display name, white space outside quotes, CR, LF or NUL make it something else.
    static bool isSingleMailboxAddress(QStringView text);

    QString emailAddress; // one mailbox address
    QString displayName;  // null for none
};
