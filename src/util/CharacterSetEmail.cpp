/*
 * Supplies the quote characters as one shared string, built on first call.
 */
#include "util/CharacterSetEmail.h"

namespace CharacterSetEmail {

const QString& quoteCharacterSet() {
    static const QString set = QStringLiteral("'\"");
    return set;
}

} // namespace CharacterSetEmail
