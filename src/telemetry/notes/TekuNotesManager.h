// Handing selected text to the companion notes application: the text becomes the HTML body of a
// notes package, the package's archive goes onto a pasteboard and a URL of the notes application
// names that pasteboard (fnd::UrlOpener opens it).
//
// - The newer notes application (scheme "tvnnotesex") gets
//   tvnnotesex://kSendDataAction?pasteboardname=<name>&pasteboarditemname=<uuid>, the archive being
//   the pasteboard item's representation of type <uuid>.
// - The older one ("tvnnotes") gets tvnnotes://?kTNPasteboardNameQuery#<name>, the archive lying
//   under "com.tovrin.NotesDataSharing.DataPackage".
// The pasteboard is the general one on systems of version 10 or later (fnd::Device::systemVersion),
// else a new named pasteboard.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

namespace TekuNotesManager {

inline constexpr auto kTNNoteDataPackageDataUTI = u"com.tovrin.NotesDataSharing.DataPackage";

bool flipToTekuNotesCreatingNewNoteWithText(const QString& text);
bool flipToTekuNotesAppendingToExistingNoteWithText(const QString& text);
bool createNoteUsingText(const QString& text, bool createNewNote);
std::optional<fnd::Url> preparePasteBoardandURL(const QByteArray& data);
bool isTekuNotesInstalled();
bool isExCompatibleTekuNotesInstalled();
bool isLegacyTekuNotesInstalled();
std::optional<fnd::Url> getURLUsingPasteBoardNameAndScheme(const QString& name, const QString& scheme);

} // namespace TekuNotesManager
