// The store writes behind the list's row actions: the change to the message or conversation, the
// save of the list's context, and the notices that follow (the read-state or delete notice and the
// client-change flag that pushes the change to the server). A save that fails is logged and every
// unsaved change of the context is taken back, so the rows keep showing what the store holds; the
// error goes back to the screen, which tells the user. Main thread only (the list's context).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"

#include <memory>

class Folder;

namespace MailListChanges {

fnd::Status setReadState(const store::ManagedObjectPtr& item, bool read,
                         const store::ManagedObjectContextPtr& context);
fnd::Status setFlagState(const store::ManagedObjectPtr& item, bool flagged,
                         const store::ManagedObjectContextPtr& context);
fnd::Status moveToFolder(const store::ManagedObjectPtr& item, const std::shared_ptr<Folder>& folder,
                         const store::ManagedObjectContextPtr& context);
fnd::Status deleteItem(const store::ManagedObjectPtr& item, const store::ManagedObjectContextPtr& context);
// The context's save alone (the chooser of a draft: marked read before it opens).
fnd::Status save(const store::ManagedObjectContextPtr& context);

} // namespace MailListChanges
