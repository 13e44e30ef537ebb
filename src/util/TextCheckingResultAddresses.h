// Reading a street address found by a data detector.
#pragma once

#include "platform/foundation/TextCheckingResult.h"

#include <QtCore/QString>

namespace TextCheckingResultAddresses {

// The address on one line: its street, city, state, ZIP code and country components, those that are
// not empty, in this order, separated by ", ". "" when it has none.
QString toAddressString(const fnd::TextCheckingResult& result);

} // namespace TextCheckingResultAddresses
