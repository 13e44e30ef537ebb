// File names made from names that come from outside: a sender's attachment name, a display name, a
// name handed over by another application or a server. Every such name goes through safeFileName
// before it names a file (a stored attachment, a copy handed to another application, a download, a
// saved file); what a label shows of it goes through isolatedOutsideText (OutsideText.h).
#pragma once

#include <QtCore/QString>

namespace fnd {

// The longest file name the file system takes, in UTF-8 bytes.
inline constexpr qsizetype kMaxFileNameBytes = 255;
// The longest extension (after the last dot, in UTF-16 units) a file name keeps when it is shortened
// or obfuscated; a longer "extension" is part of the name.
inline constexpr qsizetype kMaxFileNameExtensionLength = 32;

// `name` as one safe file name:
// - control characters (C0, DEL, C1, the line and paragraph separators) and the bidirectional
//   controls (isBidirectionalControl: U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
//   U+2069) are removed, so a name cannot show another extension than it has
//   ("report.pdf\u202Etxt.exe"), and so are the invisible fillers of the basic plane
//   (isInvisibleFiller: zero-width spaces, word joiners, fillers);
// - "/" and "\" become "_";
// - a lone surrogate becomes U+FFFD;
// - a name over kMaxFileNameBytes is shortened at a character boundary (never inside a UTF-8
//   sequence or a surrogate pair), keeping its extension (fileNameExtension); without one it is cut
//   at the end.
// When nothing usable is left ("", ".", ".."), `fallback` made safe the same way, and "file" when
// that is unusable too; only an empty `fallback` gives "" (for callers that refuse such names). A
// name that is already safe comes back unchanged.
QString safeFileName(const QString& name, const QString& fallback = QStringLiteral("file"));

// The extension of the file name `name`: the text after the last dot when that dot does not start
// the name and 1 to kMaxFileNameExtensionLength UTF-16 units follow it; "" otherwise.
QString fileNameExtension(const QString& name);

} // namespace fnd
