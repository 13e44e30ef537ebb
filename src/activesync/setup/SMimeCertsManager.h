// What the account set-up asks of the S/MIME certificate store: whether certificates for signing
// and for encryption of an address are available. The S/MIME library installs the store's answer;
// until it does, no certificates are available.
#pragma once

#include <QtCore/QString>
#include <functional>

class SMimeCertsManager {
public:
    using Lookup = std::function<bool(const QString& accountEmail)>;

    static bool certsPresentForSigningAndEncryptionForAccountEmail(const QString& accountEmail);
    // The store's answer; null: none available.
    static void setLookup(Lookup lookup);
};
