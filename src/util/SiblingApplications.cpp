/*
 * Holds the fixed list of sibling URL schemes. Entries must be lower case, because isSiblingScheme
 * lowers its argument before the lookup.
 */
#include "util/SiblingApplications.h"

using namespace Qt::StringLiterals;

namespace SiblingApplications {

const QStringList& schemes() {
    static const QStringList list = {u"tvnnotes"_s, u"tvntasks"_s, u"tvnmobilebrowser"_s,
                                     u"tvnmobilebrowserappstore"_s};
    return list;
}

bool isSiblingScheme(const QString& scheme) {
    return schemes().contains(scheme.toLower());
}

} // namespace SiblingApplications
