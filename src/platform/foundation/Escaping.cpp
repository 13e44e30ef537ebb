/*
 * Copies a text one UTF-16 unit at a time and replaces the units that have a meaning in markup or
 * in a script literal. Units without a case pass through unchanged, so surrogate pairs stay whole.
 */
#include "platform/foundation/Escaping.h"

namespace fnd {

QString htmlEscaped(const QString& text) {
    QString out;
    // Room for some growth: 80 units reserve 90, and a text with more escapes just reallocates.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The input is scanned once, so the ampersands written here are not escaped again; a
        // second call would turn "&lt;" into "&amp;lt;".
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString javaScriptStringLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'<':
            out += u"\\u003c";
            break;
        case 0x2028:
            out += u"\\u2028";
            break;
        case 0x2029:
            out += u"\\u2029";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace fnd
