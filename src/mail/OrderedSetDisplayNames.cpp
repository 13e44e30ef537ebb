/*
 * Shortens several names to one line of text, taking the last one off the list so it can follow
 * the ampersand.
 */
#include "mail/OrderedSetDisplayNames.h"

#include "util/StringUtils.h"

namespace OrderedSetDisplayNames {

QString displayNamesFromOrderedSet(const QStringList& names) {
    if (names.size() == 1)
        return names.first();
    QStringList firstNames;
    for (const QString& name : names)
        firstNames.append(StringUtils::firstName(name));
    if (firstNames.isEmpty())
        return QStringLiteral("");
    // Ann, Bob and Cy become "Ann, Bob & Cy".
    const QString last = firstNames.takeLast();
    return firstNames.join(QStringLiteral(", ")) + QStringLiteral(" & ") + last;
}

} // namespace OrderedSetDisplayNames
