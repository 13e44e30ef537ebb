// The Documents folder, paths below it, fresh temporary file URLs, guarded deletion of Documents
// sub-folders and the free disk space.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <optional>

namespace FileManagerUtils {

// The file URL of the application's Documents folder (fnd::Paths::documentsDirectory()).
fnd::Url applicationDocumentsDirectory();

// The Documents path followed by `relativePath`. Nothing for an empty path, and for one with a ".."
// component (it could name something outside Documents).
std::optional<QString> absoluteFilePathForDocumentsRelativeFilePath(const QString& relativePath);

// A new file URL in a new folder (named by a new UUID, created in the temporary folder; failures to
// create it are ignored). The file is named by another new UUID followed by "." and `extension`
// when that is not empty. The file itself is not created.
fnd::Url temporaryFileUrlWithExtension(const QString& extension);

// Removes the Documents sub-folder `name` with everything in it, logging "Deleting directory at
// path %@" first and the error when the removal fails. A name that is empty or that names Documents
// itself or anything outside it is refused with an error line; Documents is never deleted.
void deleteDocumentsSubFolderWithName(const QString& name);

// Bytes free for the user on the file system that holds the application's data root; 0 when that
// cannot be read.
double freeDiskSpaceInBytes();

} // namespace FileManagerUtils
