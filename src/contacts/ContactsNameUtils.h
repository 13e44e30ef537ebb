// Composes a person's name from first, middle and last name, in the order the name's script, the
// device language and the user's display-order setting call for.
//
// Name styles: 0 undetermined, 1 Western (first-last or "last, first middle" by the setting),
// 2 Chinese or Korean and 3 Japanese (last, middle, first whatever the setting).
#pragma once

#include <QtCore/QString>

class ManagedObjectContact;

class ContactsNameUtils {
public:
    ContactsNameUtils() = default;
    // The contact's first, last and middle name and display name, trimmed.
    explicit ContactsNameUtils(const ManagedObjectContact& contact);
    ContactsNameUtils(const QString& firstName, const QString& middleName, const QString& lastName,
                      const QString& displayName = QString());

    QString firstName;
    QString lastName;
    QString middleName;
    QString displayName;

    // join(), or the display name when that is empty.
    QString contactDisplayName() const;
    // joinWithDisplayOrder() with the contacts display-order setting.
    QString join() const;
    // First name first for Western names, whatever the setting.
    QString autoSuggestDisplayName() const { return joinWithDisplayOrder(true); }
    QString joinWithDisplayOrder(bool firstLast) const;
    int getNameStyle() const;

    static int guessNameStyleFromString(const QString& name);
    static int getAdjustedNameStyle(int style);
};
