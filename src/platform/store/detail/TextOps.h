// Text comparisons of predicates and sort descriptors. The SQL functions registered on every
// connection and the in-memory evaluation both call these, so the two always agree.
#pragma once

#include "platform/store/Predicate.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace store::detail {

// EqualTo, BeginsWith, EndsWith, Contains or Like of `text` against `operand` with the predicate
// options (kCaseInsensitive, kDiacriticInsensitive). An empty operand (after folding) is found in
// every text; LIKE matches the whole text.
bool textOperation(ComparisonOperator op, int options, const QString& text, const QString& operand);

// Order of two texts: code-point order without options, else fnd::compareStrings with the folding
// the options ask for. Returns -1, 0 or 1.
int compareText(const QString& a, const QString& b, int options);
int compareCodePoints(QStringView a, QStringView b);

// Order of two texts under a sort comparator (see SortComparator), -1, 0 or 1.
int compareForSort(SortComparator comparator, const QString& a, const QString& b);

} // namespace store::detail
