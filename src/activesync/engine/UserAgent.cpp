/*
 * Builds the User-Agent texts from the bundle's short version, the device model and the system
 * version; the choice by server type tests for 1 alone, so 0 and unknown types get the Exchange
 * form.
 */
#include "activesync/engine/UserAgent.h"

#include "activesync/engine/DeviceProperties.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/StringFormat.h"

namespace UserAgent {

QString userAgentForHostType(quint64 serverType) {
    const QString agent = serverType == 1 ? userAgentForLotusDomino() : userAgentForMicrosoftExchange();
    TVN_LOG(TVNLOG_INFO, u"User-Agent for server type %lu is %@", static_cast<unsigned long>(serverType),
            agent);
    return agent;
}

QString userAgentForMicrosoftExchange() {
    return fnd::format(u"TekuMail/%@ %@/%@", fnd::Bundle::mainBundle().shortVersion(),
                       DeviceActiveSync::safeDeviceModel(), fnd::Device::systemVersion());
}

QString userAgentForLotusDomino() {
    return fnd::format(u"Apple-iPhone TekuMail %@", fnd::Bundle::mainBundle().shortVersion());
}

// Differs from the Exchange text in the model, which comes here straight from Device::modelName
// and not through safeDeviceModel.
QString defaultUserAgent() {
    return fnd::format(u"TekuMail/%@ %@/%@", fnd::Bundle::mainBundle().shortVersion(),
                       fnd::Device::modelName(), fnd::Device::systemVersion());
}

} // namespace UserAgent
