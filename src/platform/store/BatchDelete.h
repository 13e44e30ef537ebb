// Deleting objects with everything their cascade delete rules reach as sets of rows in SQL, without
// making an object of each row: for removing an account of thousands of messages in a moment, where
// deleting it object by object (every row read, every delete rule run on it) takes minutes.
//
// - Inside one transaction the rows are found table by table through the relationships' columns and
//   join tables; a deny rule that still holds a row outside the set fails the whole delete; surviving
//   rows whose to-one column names a deleted row lose the reference (a required one fails the
//   delete; a reference without inverse is cleared too, where an object-by-object delete leaves it
//   naming a row that is gone); the join rows of deleted rows go.
// - prepareForDeletion runs only for the objects the hooks name (those that keep something outside
//   the store, such as a downloaded file): they are read before the rows go and called after the
//   commit, when the rows are gone; changes they make to surviving objects stay unsaved.
// - Then the deleted objects leave the context, which posts kObjectsDidChangeNotification once, and
//   kContextDidSaveNotification goes out with the deleted ids and the updated referrers, for other
//   contexts to merge as they merge a save.
// - Refused while the context has unsaved changes; any failure changes nothing in the store.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ObjectID.h"
#include "platform/store/Predicate.h"

#include <QtCore/QString>
#include <vector>

namespace store {

class ManagedObjectContext;

// The objects of a batch delete whose prepareForDeletion is called: those of the entity (sub-entities
// included) among the deleted rows that the predicate admits.
struct DeletionHook {
    QString entityName;
    Predicate predicate;
};

// Deletes the saved rows `roots` and every row their cascade rules reach, on the context's thread;
// answers the number of rows deleted.
fnd::Result<qint64> deleteObjectGraphsInStore(ManagedObjectContext& context,
                                              const std::vector<ManagedObjectID>& roots,
                                              const std::vector<DeletionHook>& hooks = {});

} // namespace store
