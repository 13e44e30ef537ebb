// The one way an outside text enters a page or a script: HTML-escaped once for markup (element text
// and attribute values in either quote), a JSON string literal for scripts. Every screen and the web
// layer splice values through these two functions.
#pragma once

#include <QtCore/QString>

namespace fnd {

// `text` with &, <, >, " and ' replaced by their character references: safe as element text and as
// a quoted attribute value.
QString htmlEscaped(const QString& text);

// `text` as a JavaScript (JSON) string literal in double quotes. Besides JSON's escapes it writes
// "<" as \u003c (never "</script>" inside a page) and the line and paragraph separators escaped.
QString javaScriptStringLiteral(const QString& text);

} // namespace fnd
