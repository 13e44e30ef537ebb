/*
 * Queues each change of the indicator's count on the main queue; the getter reads directly, so a
 * change just requested may not show yet.
 */
#include "app/shell/MobileMail.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"

void MobileMail::setNetworkActivityIndicatorVisible(bool visible) {
    fnd::DispatchQueue::main()->async([visible] {
        ui::Application& application = ui::Application::sharedApplication();
        if (visible)
            application.pushNetworkActivity();
        else
            application.popNetworkActivity();
    });
}

int MobileMail::networkActivityIndicatorCount() {
    return ui::Application::sharedApplication().networkActivityCount();
}
