// The applications of the family this one belongs to (notes, tasks, the browser and its store entry),
// known by their URL schemes: the only applications a URL handed over with a message may bring back
// (a mail link's returnurl after Send or Cancel, a settings export's target). Any other scheme is
// refused, however it is registered on the desktop: a link from a web page must not make this
// application open an arbitrary handler (a file share, a program runner) without the user asking.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace SiblingApplications {

// "tvnnotes", "tvntasks", "tvnmobilebrowser", "tvnmobilebrowserappstore".
const QStringList& schemes();
// Whether `scheme` (any case) is a sibling's.
bool isSiblingScheme(const QString& scheme);

} // namespace SiblingApplications
