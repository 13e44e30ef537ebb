// What the fuzz targets of the body cleaner check in its output.
#pragma once

#include <QtCore/QByteArray>

namespace fuzzsupport {

// The output's markup: every "<" that is not escaped starts a kept element, whose attribute values
// are quoted with their quotes escaped inside.
inline bool runsSomething(const QByteArray& html) {
    static const char* const running[] = {
        "<script", "<iframe", "<frame", "<object", "<embed", "<applet",   "<form",     "<input",
        "<meta",   "<base",   "<svg",   "<math",   "<link",  "<noscript", "<template", "<textarea"};
    const QByteArray lower = html.toLower();
    for (const char* tag : running) {
        if (lower.contains(tag))
            return true;
    }
    bool inTag = false;
    bool inValue = false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char c = lower[i];
        if (!inTag) {
            inTag = c == '<' && i + 1 < lower.size() && lower[i + 1] != '/';
            continue;
        }
        if (c == '"') {
            inValue = !inValue;
        } else if (!inValue && c == '>') {
            inTag = false;
        } else if (!inValue && c == ' ' && lower.mid(i + 1, 2) == "on") {
            return true;
        }
    }
    return false;
}

} // namespace fuzzsupport
