// Measurement of collapsed recipient fields for the screens. Needs a QGuiApplication; main thread.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

namespace StringMailUtils {

// How many names, from the first, fit into a collapsed recipient field of `fieldWidth` points after
// `labelText`, leaving room for the localized "& %i More" and ", " before each name; 1 for an empty
// list, 0 when not even the first name fits. Widths are measured with `font` on one line (see
// StringUtils::textSizeConstrainedToSize for how fonts resolve here).
int visibleCountForRecipients(const QStringList& names, const QFont& font, const QString& labelText,
                              qreal fieldWidth);
// The same with the tail text given (measured as it stands, unfilled) and `margin` points more kept
// free; 1 for fewer than two names.
int visibleCountForRecipients(const QStringList& names, const QFont& font, const QString& labelText,
                              qreal fieldWidth, const QString& moreText, qreal margin);

} // namespace StringMailUtils
