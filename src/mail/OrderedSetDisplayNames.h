// NSOrderedSet(DisplayNames): the names of a message or a conversation for one list row.
#pragma once

#include <QtCore/QStringList>

namespace OrderedSetDisplayNames {

// One name unchanged; several reduced to their first names and joined by ", ", with " & " before the
// last.
QString displayNamesFromOrderedSet(const QStringList& names);

} // namespace OrderedSetDisplayNames
