/*
 * Strips controls and fillers from outside text in one pass over its code points, and finds out on
 * the way whether the result needs an isolate. Both predicates look at a single code point, so
 * surrogate pairs are joined before they are asked. withoutIsolates() takes off the two characters
 * the pass may have put on.
 */
#include "platform/foundation/OutsideText.h"

#include <QtCore/QStringView>

namespace fnd {

bool isBidirectionalControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isInvisibleFiller(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || c == 0x200B || (c >= 0x2060 && c <= 0x2064) || c == 0x2800 ||
           c == 0x3164 || c == 0xFEFF || c == 0xFFA0 || (c >= 0x1D173 && c <= 0x1D17A);
}

QString isolatedOutsideText(const QString& text) {
    QString clean;
    clean.reserve(text.size() + 2);
    bool needsIsolate = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        // Each control in the list is one UTF-16 unit, so the loop's own step is enough to pass
        // it.
        if (isBidirectionalControl(c)) {
            needsIsolate = true;
            continue;
        }
        if (isInvisibleFiller(c)) {
            // Fillers such as U+1D173 take two units; the low surrogate has to be skipped with the
            // high one.
            i += units - 1;
            continue;
        }
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN)
            needsIsolate = true;
        clean += QStringView(text).mid(i, units);
        i += units - 1;
    }
    if (!needsIsolate)
        return clean;
    return QChar(kFirstStrongIsolate) + clean + QChar(kPopDirectionalIsolate);
}

QString withoutIsolates(QString shown) {
    shown.remove(QChar(kFirstStrongIsolate));
    shown.remove(QChar(kPopDirectionalIsolate));
    return shown;
}

} // namespace fnd
