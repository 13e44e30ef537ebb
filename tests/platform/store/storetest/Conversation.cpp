/*
 * Counts willSave calls, then deletes an empty conversation or, when restless, raises its change
 * level.
 */
#include "storetest/Conversation.h"

#include "storetest/Message.h"

void Conversation::willSave() {
    ++willSaveCalls;
    // Deleted objects are counted but left alone.
    if (isDeleted())
        return;
    if (messagesSet().count() == 0) {
        if (auto context = managedObjectContext())
            context->deleteObject(shared_from_this());
        return;
    }
    if (restless)
        setChangeLevelValue(changeLevelValue() + 1);
}
