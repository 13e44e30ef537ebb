// Predicates from format text in the platform's predicate language, for the list controllers that
// compose their filters as text:
//
//   store::predicateWithFormat(u"parentFolder=%@ AND (isRead == NO) AND (subject CONTAINS[cd] %@)"_s,
//                              {store::objectValue(folder), searchText});
//
// The text becomes a Predicate tree (Predicate.h); every value, "%@" above all, is a bound value of
// that tree and never becomes part of any statement text, whatever it holds.
//
// Accepted:
// - AND / &&, OR / ||, NOT / ! (any case), parentheses; TRUEPREDICATE, FALSEPREDICATE.
// - Comparisons "<key path> <operator>[options] <value>", optionally led by ANY or SOME (the key
//   path passes through a to-many relationship). Operators: = and ==, != and <>, <, <=, =<, >, >=,
//   =>, IN, BEGINSWITH, ENDSWITH, CONTAINS, LIKE (any case). Options in brackets after the operator,
//   with or without a blank before them: c (case), d (diacritics), cd.
// - Key paths: names joined by "." ("inverseMessageItem.parentFolder.folderType"), "x.@count",
//   SELF; or %K, which takes a key path (text) from the arguments.
// - Values: %@ (the next argument, always a value: text, number, boolean, date, object or object id,
//   nil, or a list for IN); %d %i %u %ld %lld %lu %llu %f (the next argument as a number); nil and
//   NULL; YES, NO, TRUE, FALSE; number literals; quoted text ("..." or '...', with \ escapes);
//   lists {a, b} of those.
// Not accepted (an error, never a guess): comparisons of one key path with another, ALL and NONE,
// MATCHES, functions and aggregates other than @count.
//
// Arguments: QVariant holding QString, integers, double, bool, fnd::Date, QByteArray,
// store::ManagedObjectID, store::ManagedObjectPtr (compared as its id), QStringList or QVariantList.
// Errors (kCocoaErrorDomain, kPredicateFormatError) name the offset in the text; the text itself
// is bounded to kMaximumPredicateFormatDepth nested parentheses and NOTs.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/Predicate.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

namespace store {

// The platform's formatting error code, for a format text that cannot be read.
inline constexpr qint64 kPredicateFormatError = 2048;
inline constexpr int kMaximumPredicateFormatDepth = 64;

fnd::Result<Predicate> predicateWithFormat(const QString& format, const QVariantList& arguments = {});

} // namespace store
