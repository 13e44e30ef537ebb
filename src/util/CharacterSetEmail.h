// Character sets used when reading e-mail display names.
#pragma once

#include <QtCore/QString>

namespace CharacterSetEmail {

// The quote characters that may wrap a word of a display name: the apostrophe and the double quote.
// The set is made once per process (thread-safely) and shared; test membership with contains().
const QString& quoteCharacterSet();

} // namespace CharacterSetEmail
