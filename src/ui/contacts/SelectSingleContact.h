// The contact list used as a picker of one contact: the picker hands the chosen contact (a stored
// contact, or a directory result) to its delegate, which accepts it (nothing) or refuses it with an
// alert title and message that the picker shows; or the user cancels. The contact screen (to merge a
// contact into an existing one) and the VIP strip adopt it.
#pragma once

#include <QtCore/QString>
#include <memory>
#include <optional>

class ManagedObjectContact;

struct SelectSingleContactRefusal {
    QString title;
    QString message;
};

class SelectSingleContact {
public:
    virtual ~SelectSingleContact() = default;
    virtual std::optional<SelectSingleContactRefusal>
    onContactSelected(const std::shared_ptr<ManagedObjectContact>& contact) = 0;
    virtual void onUserCancelContactSelection() = 0;
};
