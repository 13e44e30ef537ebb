#include "platform/foundation/Bundle.h"
#include "ui/toolkit/StringMailUtils+Measurement.h"

#include <QtGui/QFontMetricsF>

namespace StringMailUtils {

int visibleCountForRecipients(const QStringList& names, const QFont& font, const QString& labelText,
                              qreal fieldWidth) {
    if (names.isEmpty())
        return 1;
    const QFontMetricsF metrics(font);
    const qreal available = fieldWidth - metrics.horizontalAdvance(labelText);
    const qreal separatorWidth = metrics.horizontalAdvance(QStringLiteral(", "));
    const qreal moreWidth = metrics.horizontalAdvance(fnd::localized(QStringLiteral("& %i More")));
    qreal total = 0;
    int count = 0;
    for (const QString& name : names) {
        total += separatorWidth + metrics.horizontalAdvance(name);
        if (!(moreWidth + total < available))
            break;
        ++count;
    }
    return count;
}

} // namespace StringMailUtils
