/*
 * Lets the two fields stand in for each other: both arguments are trimmed first, so text made only
 * of blanks counts as missing before either fallback is chosen.
 */
#include "util/EasRecipient.h"

#include "util/StringUtilsPrivate.h"

namespace {

using StringUtils::detail::isSpaceOrTab;

QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

EasRecipient::EasRecipient(const QString& displayName, const QString& emailAddress) {
    const QString name = trimSpacesAndTabs(displayName);
    const QString address = trimSpacesAndTabs(emailAddress);
    displayName_ = !name.isEmpty() ? name : !address.isEmpty() ? address : QString();
    // displayName_ must already be set here. A name of " Ann " with a blank address gives "Ann" in
    // both fields; two blank arguments leave both empty.
    emailAddress_ = !address.isEmpty() ? address : displayName_;
}
