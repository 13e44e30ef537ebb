// How a document preview shows a file: the kind of content, decided by the MIME type recorded with
// the attachment (its base type, any case) and, when that says nothing (none, or a generic binary
// type), by the file name's extension; and the text of text documents.
//
// - Image: "image/*" (SVG too: shown as a picture, whose scripts never run and which fetches
//   nothing).
// - Text: "text/*" other than HTML, and JSON and XML. Its charset is the one the MIME type names, else
//   the one ICU's detector is sure of, else the one of the user's first preferred language
//   (Japanese "shift_jis", Simplified Chinese "gbk", Traditional Chinese "big5", Korean "ms949",
//   Hebrew "windows-1255", Arabic "windows-1256", Russian "windows-1251", any other
//   "windows-1252").
// - Html: HTML and XHTML, shown as outside content (no scripts, nothing fetched).
// - Pdf: PDF, drawn by QtPdf (no scripts, no links followed, no save or print).
// - Media: audio and video (played by the media preview).
// - Unsupported: the rest.
#pragma once

#include "ui/documentpreview/AttachmentPreviewItem.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

enum class DocumentKind { Image, Text, Html, Pdf, Media, Unsupported };

namespace DocumentContent {

DocumentKind kindForItem(const AttachmentPreviewItem& item);
// The type the kind was decided by: the recorded base type, or the one of the name's extension when
// the recorded one says nothing.
QString resolvedMimeType(const AttachmentPreviewItem& item);
// The MIME type's base ("text/plain" of "Text/Plain; charset=UTF-8"), lower case; "" for none.
QString baseMimeType(const QString& mimeType);
// The charset parameter of a MIME type, or "".
QString charsetParameter(const QString& mimeType);

// The charset chosen by the user's first preferred language when nothing else tells.
QString fallbackCharsetName();
struct DecodedText {
    QString text;
    QString charsetName; // the IANA name used
};
// The text of a document's bytes (an unknown or unusable named charset counts as none; bytes that
// are not valid in the chosen charset become U+FFFD).
DecodedText decodedText(const QByteArray& bytes, const QString& mimeType);

} // namespace DocumentContent
