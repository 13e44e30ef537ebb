// Helpers shared by the string categories; not part of their interface.
#pragma once

#include "platform/foundation/RegularExpression.h"

#include <QtCore/QString>
#include <optional>

namespace StringUtils::detail {

// A compiled pattern; nothing (and an error logged) when the pattern does not compile.
std::optional<fnd::RegularExpression> compilePattern(const QString& pattern,
                                                     fnd::RegularExpressionOptions options);
// `text` without every match of `expression` (unchanged without an expression).
QString removeMatches(const QString& text, const std::optional<fnd::RegularExpression>& expression);
// A space separator (space, no-break space, ...) or a tab.
bool isSpaceOrTab(QChar c);
// The text after the last "." of the last path component; empty when there is none, when it ends in
// "." or when the only "." starts the name (".profile").
QString pathExtension(const QString& path);
// `path` without "." and its path extension.
QString deletingPathExtension(const QString& path);

} // namespace StringUtils::detail
