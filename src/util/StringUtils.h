// Text helpers used across the application: case-insensitive tests, cleaning of phone numbers and
// subjects, URL query reading, display names and avatar initials, file names and types, small HTML
// fixes, the pinyin search key of Chinese names and SHA-256 (text measurement is with the UI
// toolkit: ui/toolkit/StringUtils+Measurement.h).
//
// The receiver text is the first parameter of every function. Positions and lengths count UTF-16
// units. Nothing here reports errors: unusable input gives nothing (std::nullopt) or the empty text
// where stated. Every function may run on any thread.
#pragma once

#include "platform/foundation/Range.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace StringUtils {

// ---- Tests and comparisons -------------------------------------------------------------------------

bool isCaseInsensitiveEqualToString(const QString& text, const QString& other);
// Whether `text` starts with `prefix`, ignoring case (an empty prefix never matches).
bool hasCaseInsensitivePrefix(const QString& text, const QString& prefix);
// Whether `other` occurs in `text` (an empty `other` never does).
bool contains(const QString& text, const QString& other);
bool containsCaseInsensitive(const QString& text, const QString& other);
// Whether `text` holds an "@": tells an e-mail address from a server address.
bool isEmailAddress(const QString& text);
// Versions compared with digit runs as numbers: "1.10" is greater than "1.9".
bool greaterThanVersion(const QString& text, const QString& version);
bool lessThanVersion(const QString& text, const QString& version);
// Whether the whole text is a decimal number in the user's locale.
bool isDecimalNumber(const QString& text);
// Whether the path extension of `text` equals `extension`, ignoring case.
bool hasCaseInsensitiveFileExtension(const QString& text, const QString& extension);
// Whether every character is of the Latin script (spaces, digits and punctuation are not).
bool onlyLatinCharacters(const QString& text);

// File-type words: the whole text (an extension or a type word) compared ignoring case.
bool isVCardExtension(const QString& text);                // "vcf", "vcard"
bool isSupportedCertificateExtension(const QString& text); // "pfx", "p12"
bool isXlsExtension(const QString& text);                  // "xls", "xlsx"
bool isDocExtension(const QString& text);                  // "doc", "docx"
bool isPptExtension(const QString& text);                  // "ppt", "pptx"
bool isAiExtension(const QString& text);                   // "ai"
bool isAudioExtension(const QString& text);                // "audio"
bool isPngExtension(const QString& text);                  // "png"
bool isDataExtension(const QString& text);                 // "Data"
bool isEmailExtension(const QString& text);                // "eml"
bool isMovieExtension(const QString& text);                // "movie"
bool isPdfExtension(const QString& text);                  // "pdf"
bool isPsdExtension(const QString& text);                  // "psd"
bool isTextExtension(const QString& text);                 // "txt"
bool isZipExtension(const QString& text);                  // "zip"
// Whether the path extension of `text` (a file name) is "zip", ignoring case.
bool hasZipFileExtension(const QString& text);

// The text's leading decimal integer, as NSString's integerValue reads it: white space, an optional
// sign, then digits; saturated at the 64-bit limits; 0 when there is none.
qint64 integerValue(const QString& text);

// ---- Cleaning ----------------------------------------------------------------------------------------

// "YES" or "NO".
QString stringFromBOOL(bool value);
// `text` when it has characters, else "".
QString stringOrEmptyString(const QString& text);
// Without leading and trailing white space and new lines.
QString trim(const QString& text);
// Without leading spaces and tabs (any space separator counts); new lines stay.
QString stringByTrimmingLeadingWhitespace(const QString& text);
// Without `prefix` at the start when hasCaseInsensitivePrefix holds (the matched characters are
// removed), else unchanged.
QString stringByStrippingCaseInsensitivePrefix(const QString& text, const QString& prefix);
// Only the digits 0-9.
QString digitOnlyString(const QString& text);
// Only digits, ",", "+", "*" and "#".
QString phoneCharactersOnlyString(const QString& text);
// Without any white space or new line.
QString stringByRemovingSpacesTabsAndNewLines(const QString& text);
// Without the run of reply and forward markers ("RE:", "AW:", "FW:", "FWD:", brackets) at the start.
QString stringByRemovingEmailPrefixes(const QString& text);
// Without any reply or forward marker anywhere, nor the closing brackets and spaces at the end; used
// for the thread topic of a subject.
QString stringByRemovingEmailDecorations(const QString& text);
// Without <script> elements (with their content).
QString stringByRemovingScriptTagsInHtmlString(const QString& text);
// The trimmed name without parenthesised text and without trailing suffix words: "Sr", "Jr" (each
// with an optional "."), Roman numerals of I, V, X and L, and numbers. Suffixes count only as whole
// words after the name ("Louis XIV", not "Srinivas" nor "PAUL"); the space before them stays:
// "John Smith Jr." gives "John Smith ".
QString stripPostFix(const QString& text);
// Only the dialable characters "+*#0123456789-(),;", in their order.
QString stringAsDialableNumber(const QString& text);
// The text up to its last "." ("a.b.c" gives "a.b"; a text without "." gives "").
QString removeLastDottedElement(const QString& text);
// The lower-case domain of a trimmed address: the text after the first "@"; nothing when there is
// no "@" or it is the last character.
std::optional<QString> domainFromEmailAddress(const QString& text);

// ---- URL query -----------------------------------------------------------------------------------------

// Every "+" as a space, then percent escapes decoded as UTF-8; nothing when an escape is invalid.
std::optional<QString> stringByDecodingURLFormat(const QString& text);
// A query (without "?") as name -> values in order of appearance. Parts without "=" are skipped, as
// are parts whose name or value does not decode; text after a second "=" is ignored.
QMap<QString, QStringList> dictionaryFromUrlQueryString(const QString& text);

// ---- Names and initials -------------------------------------------------------------------------------

// The given name of a display name ("Smith, John" and "John Smith" give "John"), without a quote
// character around it.
QString firstName(const QString& text);
// The family name ("Smith, John" and "John Smith" give "Smith"); nothing for a single word.
std::optional<QString> lastName(const QString& text);
// The first letter or digit of the first word, in upper case; "" when there is none.
QString initial(const QString& text);
// "#" followed by initial().
QString groupInitial(const QString& text);
// Avatar initials: groupInitial() for a text starting with "#", else the initials of the first and
// the last word of the name without suffixes ("smith john jr" gives "SJ"); nothing when empty.
std::optional<QString> initials(const QString& text);
// The search key of a name with Chinese characters: three lines joined by "\n": the pinyin syllables
// separated by spaces, the same with the syllables of each run of characters joined, and the first
// letters of the syllables ("张三" gives "zhang san\nzhangsan\nzs"). Other characters only separate
// runs. "" for a name without Chinese characters.
QString convertToPinyinSearchName(const QString& text);

// ---- Files and types -----------------------------------------------------------------------------------

// The MIME type of a file-name extension: "application/eml" for "eml" (any case), else the type the
// system's shared MIME database prefers for it; nothing when it knows none.
std::optional<QString> getMimeType(const QString& extension);
// The size in bytes of the file at the path; 0 when it cannot be read.
qint64 getFileSize(const QString& path);
// A fresh file name that does not reveal this one: a new upper-case UUID with the extension of `text`
// made safe (fnd::fileNameExtension, after dropping a numeric last extension, so
// "report.pdf.1" ends in ".pdf"); an extension over fnd::kMaxFileNameExtensionLength units
// is dropped, so the name always fits the file system.
QString obfuscatedFileName(const QString& text);

// ---- HTML fragments ------------------------------------------------------------------------------------

// Text for insertion as inner HTML from script: backslashes doubled, double quotes escaped, a new
// line before "</span>" turned into a space, other new lines and U+2028/U+2029 removed.
QString stringForInnerHtml(const QString& text);
// Every HTML tag removed: "<a>", "</a>", "<span>", "</span>", "<strong>", "</strong>", "<em>" and
// "</em>" by nothing, any other tag (also one with attributes) by `blockReplacement`.
QString stringByStrippingTagsForBlockReplacementString(const QString& text, const QString& blockReplacement);
// Repairs the reference to an inline image of an HTML body: the first image tag
// <img src="cid:VALID" border="0" alt="NAME"> is removed and the earlier "cid:" reference to NAME
// without its extension is pointed at VALID instead. Unchanged when any part is missing.
QString stringbyReplacingInvalidContentIdWithValid(const QString& text, const QString& validContentId);

// ---- Other ---------------------------------------------------------------------------------------------

// One range per occurrence of `substring` (left to right, case-sensitive, not overlapping), each
// running from just after the occurrence to the end of `text`. Empty for an empty `substring`.
QList<fnd::Range> matchesOfSubstring(const QString& text, const QString& substring);

// SHA-256 of the UTF-8 bytes as 64 lower-case hexadecimal digits.
QString sha256Hash(const QString& text);

} // namespace StringUtils
