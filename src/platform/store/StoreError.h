// Error domains and codes of the object store.
//
// The store reports its failures in the platform's domain (kCocoaErrorDomain) with the platform's
// codes; the SQLite error behind a failure, when there is one, is the underlying error
// (kUnderlyingErrorKey) in kSQLiteErrorDomain with SQLite's extended result code.
#pragma once

#include "platform/foundation/Error.h"

namespace store {

inline constexpr auto kSQLiteErrorDomain = u"NSSQLiteErrorDomain";

// Codes in fnd::kCocoaErrorDomain.
inline constexpr qint64 kFileReadNoPermissionError = 257;
inline constexpr qint64 kFileReadCorruptFileError = 259;
inline constexpr qint64 kManagedObjectReferentialIntegrityError = 133000; // the object's row is gone
inline constexpr qint64 kValidationError = 1550;                          // a generic validation failure
inline constexpr qint64 kValidationMissingMandatoryPropertyError = 1570;  // a required value is missing
inline constexpr qint64 kValidationRelationshipDeniedDeleteError = 1600;  // a deny rule stopped a delete
inline constexpr qint64 kPersistentStoreSaveError = 134030;
inline constexpr qint64 kCoreDataError = 134060; // invalid request, no store, ...
inline constexpr qint64 kPersistentStoreOperationError = 134070;
inline constexpr qint64 kPersistentStoreIncompatibleVersionHashError = 134100;
inline constexpr qint64 kMigrationError = 134110;

// User-info keys of validation errors.
inline constexpr auto kValidationObjectErrorKey = u"NSValidationErrorObject"; // the object's id URI
inline constexpr auto kValidationKeyErrorKey = u"NSValidationErrorKey";

} // namespace store
