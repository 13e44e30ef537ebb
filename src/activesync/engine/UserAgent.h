// The User-Agent texts the ActiveSync engine sends, per server type.
#pragma once

#include <QtCore/QString>

namespace UserAgent {

// userAgentForLotusDomino for type 1, userAgentForMicrosoftExchange otherwise; logged at INFO.
QString userAgentForHostType(quint64 serverType);
// "TekuMail/<version> <model without blanks>/<system version>".
QString userAgentForMicrosoftExchange();
// "Apple-iPhone TekuMail <version>".
QString userAgentForLotusDomino();
QString defaultUserAgent();

} // namespace UserAgent
