/*
 * Joins the app's short version with device details into the User-Agent text of one of two server
 * families. userAgentForHostType picks the form and logs it; the other functions build the text
 * without logging.
 */
#include "ews_activesync_shared/UserAgent.h"

#include "ews_activesync_shared/DeviceActiveSync.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/StringFormat.h"

namespace UserAgent {

QString userAgentForHostType(quint64 serverType) {
    // Only 1 selects the Domino form; any other number, 0 included, gets the Exchange form.
    const QString agent = serverType == 1 ? userAgentForLotusDomino() : userAgentForMicrosoftExchange();
    TVN_LOG(TVNLOG_INFO, u"userAgent=%@", agent);
    return agent;
}

QString userAgentForMicrosoftExchange() {
    return fnd::format(u"TekuMail/%@ %@/%@", fnd::Bundle::mainBundle().shortVersion(),
                       DeviceActiveSync::safeDeviceModel(), fnd::Device::systemVersion());
}

QString userAgentForLotusDomino() {
    return fnd::format(u"Apple-iPhone TekuMail %@", fnd::Bundle::mainBundle().shortVersion());
}

QString defaultUserAgent() {
    return userAgentForMicrosoftExchange();
}

} // namespace UserAgent
