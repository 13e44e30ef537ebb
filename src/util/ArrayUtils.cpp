#include "util/ArrayUtils.h"

namespace ArrayUtils {

bool detail::isValidEmailAddress(const QString& address) {
    const qsizetype at = address.indexOf(u'@');
    if (at < 0 || !address.contains(u'.'))
        return false;
    // Exactly one "@".
    if (address.lastIndexOf(u'@') != at)
        return false;
    // A "." after the "@", with at least one character between them.
    const qsizetype dot = address.indexOf(u'.', at + 1);
    if (dot < 0 || dot == at + 1)
        return false;
    // At least one character after the last ".".
    return address.lastIndexOf(u'.') < address.size() - 1;
}

bool containsCaseInsensitiveString(const QStringList& array, const QString& string) {
    return array.contains(string, Qt::CaseInsensitive);
}

} // namespace ArrayUtils
