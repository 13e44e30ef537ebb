// The application icon's badge number as the push code hands it on (the new-mail count of the inbox
// after a subscription). The desktop notification layer shows it; until it installs a handler the
// value is only kept.
#pragma once

#include <QtCore/QtGlobal>
#include <functional>

namespace ApplicationBadge {
// Main thread.
void setApplicationIconBadgeNumber(qint64 number);
qint64 applicationIconBadgeNumber();
// Called with every new number, on the main thread; null: none.
void setHandler(std::function<void(qint64)> handler);
} // namespace ApplicationBadge
