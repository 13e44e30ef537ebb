// Adds one contact's data to another without overwriting what the receiver holds ("Add to Existing
// Contact"): empty fields and free slots are filled, values the receiver already holds among their
// candidate attributes (ignoring case) are not added again, values without a free slot are dropped.
// Names, categories, children and the stored picture are not merged. Nothing is saved.
#pragma once

#include <QtCore/QStringList>

class ManagedObjectContact;

namespace ContactMerge {

void mergeInformationFromOtherContact(ManagedObjectContact& receiver, const ManagedObjectContact& other);
// The slot rule: the trimmed value into the first empty attribute of the list, unless one holds it.
void mergeStringValue(ManagedObjectContact& receiver, const QString& value, const QStringList& attributes);
// 0 home, 1 business, 2 other.
void mergeAddressFromOtherContact(ManagedObjectContact& receiver, const ManagedObjectContact& other,
                                  int addressType);

} // namespace ContactMerge
