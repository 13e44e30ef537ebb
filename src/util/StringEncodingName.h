// Display names of text encodings.
#pragma once

#include "platform/foundation/CharsetConverter.h"

#include <QtCore/QString>

namespace StringEncodingName {

// The name the platform shows for the encoding ("Unicode (UTF-8)"), or "Unknown String Encoding"
// when it has none.
QString encodingNameWithStringEncoding(fnd::StringEncoding encoding);

} // namespace StringEncodingName
