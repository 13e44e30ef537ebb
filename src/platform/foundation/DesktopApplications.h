// The desktop's applications that open a type of file, as the XDG conventions register them:
// desktop entries ("*.desktop" under "applications" of $XDG_DATA_HOME, then each folder of
// $XDG_DATA_DIRS; an entry id found first wins) and the associations of "mimeapps.list" (in
// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, then the "applications" folders): defaults first, then added
// associations, then every entry whose MimeType names the type; removed associations, hidden
// entries and programs that run in a terminal (Terminal=true) are left out, and the type's parent
// types (text/plain under text/x-csrc) follow it.
//
// An application is started on a file with an argument list made from its Exec line (quoting and
// escapes as desktop entries write them; %f, %F, %u and %U become the file, the
// other field codes drop out; the file is appended when the line names none): no shell sees any of
// it, so nothing in a file name or an entry can run as a command.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

namespace fnd {

struct DesktopApplication {
    QString id;   // the desktop entry id ("org.example.Viewer.desktop")
    QString name; // Name, in the current locale's language where the entry has it
    QString entryPath;
    QString exec; // the Exec line as written
};

namespace DesktopApplications {

std::vector<DesktopApplication> applicationsForMimeType(const QString& mimeType);

// The argument list (program first) that starts `application` on the file; an error for an
// Exec line that cannot be read.
Result<QStringList> argumentsForFile(const DesktopApplication& application, const QString& filePath);

// Starts the application on the file, detached, in the file's folder, its input, output and
// errors on the null device; an error when the Exec line cannot be read or the program is not there
// or cannot be started.
Status openFile(const DesktopApplication& application, const QString& filePath);

} // namespace DesktopApplications

} // namespace fnd
