// Text that comes from outside (a sender's or a recipient's name, a subject, a message preview, an
// attachment's name, an event's title or location, a contact's name, a notification's title) as a
// label shows it. Unicode's bidirectional controls in such text reorder what is shown: a
// right-to-left override turns the letters after it round, so that "Invoice\u202Efdp.exe" reads
// "Invoiceexe.pdf", and an embedding or an unclosed isolate reorders the label's own text around it.
// Every label, title, token and notification that shows outside text shows isolatedOutsideText(text);
// a file name made from outside text goes through safeFileName, which drops the same controls
// (isBidirectionalControl, the one list of both). Characters that show nothing, or only a blank,
// where a letter could stand (zero-width spaces, word joiners, fillers: "photo\u200B.jpg\u200B.exe")
// are dropped too (isInvisibleFiller): a name shows every character it is made of.
#pragma once

#include <QtCore/QString>

namespace fnd {

// U+061C ARABIC LETTER MARK, U+200E LEFT-TO-RIGHT MARK, U+200F RIGHT-TO-LEFT MARK, U+202A to U+202E
// (the embeddings, the overrides and their POP DIRECTIONAL FORMATTING) and U+2066 to U+2069 (the
// isolates and POP DIRECTIONAL ISOLATE).
bool isBidirectionalControl(char32_t c);

// U+00AD SOFT HYPHEN, U+034F COMBINING GRAPHEME JOINER, the Hangul fillers U+115F, U+1160, U+3164
// and U+FFA0, U+17B4 and U+17B5, the Mongolian selectors and vowel separator U+180B to U+180F,
// U+200B ZERO WIDTH SPACE, U+2060 WORD JOINER to U+2064 (the invisible operators), U+2800 BRAILLE
// PATTERN BLANK, U+FEFF ZERO WIDTH NO-BREAK SPACE and U+1D173 to U+1D17A (musical formatting).
// Not the joiners U+200C and U+200D, nor the variation selectors, which scripts and emoji need.
bool isInvisibleFiller(char32_t c);

inline constexpr char16_t kFirstStrongIsolate = 0x2068;
inline constexpr char16_t kPopDirectionalIsolate = 0x2069;

// `text` with its bidirectional controls and invisible fillers removed and, when it held a control or
// holds a right-to-left
// character (Hebrew, Arabic and the like, Arabic digits), put between FIRST STRONG ISOLATE and POP
// DIRECTIONAL ISOLATE: it is laid out in the direction of its own first strong letter and neither
// reorders nor is reordered by what stands around it. Text of left-to-right characters without a
// control comes back unchanged; the result of the function comes back unchanged too.
QString isolatedOutsideText(const QString& text);
// What a label shows, as copied to the clipboard: the isolate of isolatedOutsideText taken away.
QString withoutIsolates(QString shown);

} // namespace fnd
