// The refusals of a move or a delete while a reply to the mail, or a forward of it, waits in the
// outbox (the queued message refers to the mail by its item id): an alert with a title and a message
// in the singular for one message and in the plural for any other count (0 included), and one
// "Close" button that only dismisses it. Each is logged as a user alert and presented over the
// screen given (from the top of its presentation chain, when its view is in a window); the refused
// operation is not retried. Main thread only.
#pragma once

#include "platform/ui/AlertController.h"

#include <memory>

namespace OutboxRefusalAlerts {

std::shared_ptr<ui::AlertController>
showDidDenyMoveOperationBasedOnOutboxWithMessageCount(ui::ViewController& presenter, quint64 count);
std::shared_ptr<ui::AlertController>
showDidDenyDeleteOperationBasedOnOutboxWithMessageCount(ui::ViewController& presenter, quint64 count);

} // namespace OutboxRefusalAlerts
