#pragma once
// The compose screens' services for the tests of one screen's own rules, as the application's
// composition builds them (composition::composeServices()) over the case's model services: the
// process's own by default (the store's main context, the outbox service and attachment downloads of
// the moment, the classification markings, the directory over the account controller, the
// certificate store, the management policies), with the compose area's own hooks and the contacts'
// directory picker, and none of the attachments area's entries. A test puts a recording fake in the
// hook whose rule it checks, and the other areas' screens it needs. Flows from one screen to another
// are tested through the real composition instead.
#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "ui/compose/ComposeServices.h"

#include <memory>

namespace composetest {

inline ComposeServices realModelServices(const ModelServices& model = processModelServices()) {
    return *composition::composeServices(model, composition::contactScreenServices(model, nullptr));
}

inline std::shared_ptr<const ComposeServices> realModelServicesShared() {
    return std::make_shared<const ComposeServices>(realModelServices());
}

} // namespace composetest
