// The User-Agent texts the engines present to servers.
#pragma once

#include <QtCore/QString>

namespace UserAgent {
// "TekuMail/<short version> <model without blanks>/<system version>"; never empty.
QString userAgentForMicrosoftExchange();
// The model name with every blank (U+0020) removed.
QString safeDeviceModel();
} // namespace UserAgent
