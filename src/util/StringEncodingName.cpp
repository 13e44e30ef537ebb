/*
 * Looks up an encoding's localized name and substitutes a fixed English text when the platform
 * returns an empty one.
 */
#include "util/StringEncodingName.h"

using namespace Qt::StringLiterals;

namespace StringEncodingName {

QString encodingNameWithStringEncoding(fnd::StringEncoding encoding) {
    const QString name = fnd::localizedNameOfStringEncoding(encoding);
    return name.isEmpty() ? u"Unknown String Encoding"_s : name;
}

} // namespace StringEncodingName
