// The rows of the embedded attachment table, without a window: one attachment is one section of one
// row; two or more start folded under a header row (section 0) and, unfolded, follow it in their
// order. A row is found from its attachment's identity when an event happens (a download that ends,
// a parse that ends), never kept by position: the list may have been folded or changed in between.
#pragma once

#include "platform/store/ObjectID.h"

#include <QtCore/QtGlobal>
#include <optional>
#include <vector>

namespace AttachmentTableRows {

struct Shape {
    qsizetype attachments = 0;
    bool unfolded = false;
};

qsizetype sectionCount(const Shape& shape);
// Whether the section is the header row of a list of two or more.
bool isHeader(const Shape& shape, qsizetype section);
// The position of the attachment a section shows; nothing for the header row or a section outside.
std::optional<qsizetype> attachmentIndex(const Shape& shape, qsizetype section);
// The section that shows the attachment at `index`; nothing while it is folded away or outside.
std::optional<qsizetype> sectionOfAttachment(const Shape& shape, qsizetype index);
// The section that shows the attachment of that id among `ids` (the attachments in their order).
std::optional<qsizetype> sectionOfAttachment(const Shape& shape,
                                             const std::vector<store::ManagedObjectID>& ids,
                                             const store::ManagedObjectID& id);

} // namespace AttachmentTableRows
