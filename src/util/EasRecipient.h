// A mail recipient: a display name and an e-mail address.
//
// The value the address-list reader of StringMailUtils hands out; the mail model stores its fields in
// its own address rows.
#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

class EasRecipient {
public:
    EasRecipient() = default;
    // Both arguments lose their leading and trailing spaces and tabs. The display name is the trimmed
    // name, else the trimmed address, else ""; the address is the trimmed address, else the display
    // name just chosen.
    EasRecipient(const QString& displayName, const QString& emailAddress);
    // The same from the displayName() and emailAddress() of any object that has them (an address row
    // of a message, another recipient). (initFromDisplayNameAndEmail:)
    template <typename T> static EasRecipient fromDisplayNameAndEmail(const T& object) {
        return EasRecipient(object.displayName(), object.emailAddress());
    }

    const QString& displayName() const { return displayName_; }
    const QString& emailAddress() const { return emailAddress_; }

    bool operator==(const EasRecipient&) const = default;

private:
    QString displayName_;
    QString emailAddress_;
};

inline size_t qHash(const EasRecipient& recipient, size_t seed = 0) noexcept {
    return qHashMulti(seed, recipient.displayName(), recipient.emailAddress());
}
