// The User-Agent texts the engines present to servers: the ActiveSync engine by server type, the EWS
// engine and autodiscovery in the Exchange form.
#pragma once

#include <QtCore/QString>

namespace UserAgent {

// userAgentForLotusDomino for type 1, userAgentForMicrosoftExchange otherwise; logged at INFO.
QString userAgentForHostType(quint64 serverType);
// "TekuMail/<short version> <model without blanks>/<system version>"; never empty.
QString userAgentForMicrosoftExchange();
// "Apple-iPhone TekuMail <short version>".
QString userAgentForLotusDomino();
// The Exchange form.
QString defaultUserAgent();

} // namespace UserAgent
