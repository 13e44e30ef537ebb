// The process's own model services (the store stack, the account controllers, the outbox, push, the
// notification managers, the management library's policies, the logged-on account's analytics),
// made once by main() for the application's composition, and by the end-to-end tests that compose
// the application as main() does. The one place that reaches those services by their process-wide
// accessors. Main thread only.
#pragma once

#include "app/composition/areas/ModelServices.h"

ModelServices processModelServices();
