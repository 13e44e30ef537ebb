#include "ews_activesync_shared/UserAgent.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/StringFormat.h"

namespace UserAgent {

QString safeDeviceModel() {
    QString model = fnd::Device::modelName();
    model.remove(u' ');
    return model;
}

QString userAgentForMicrosoftExchange() {
    return fnd::format(u"TekuMail/%@ %@/%@", fnd::Bundle::mainBundle().shortVersion(), safeDeviceModel(),
                       fnd::Device::systemVersion());
}

} // namespace UserAgent
