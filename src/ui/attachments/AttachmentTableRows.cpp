/*
 * Converts between attachment positions and table sections by arithmetic on a Shape alone; both
 * directions rest on the same layout rule, so they have to change together.
 */
#include "ui/attachments/AttachmentTableRows.h"

#include <algorithm>

namespace AttachmentTableRows {

qsizetype sectionCount(const Shape& shape) {
    // A negative count becomes 0, and a single attachment gives one section whatever the fold
    // state.
    if (shape.attachments <= 1)
        return std::max<qsizetype>(shape.attachments, 0);
    return shape.unfolded ? shape.attachments + 1 : 1;
}

bool isHeader(const Shape& shape, qsizetype section) {
    return shape.attachments > 1 && section == 0;
}

std::optional<qsizetype> attachmentIndex(const Shape& shape, qsizetype section) {
    if (section < 0 || section >= sectionCount(shape) || isHeader(shape, section))
        return std::nullopt;
    // With 3 attachments unfolded, section 3 shows index 2, because the header takes section 0.
    return shape.attachments == 1 ? section : section - 1;
}

std::optional<qsizetype> sectionOfAttachment(const Shape& shape, qsizetype index) {
    if (index < 0 || index >= shape.attachments)
        return std::nullopt;
    if (shape.attachments == 1)
        return 0;
    if (!shape.unfolded)
        return std::nullopt;
    return index + 1;
}

// An id that occurs twice resolves to its first position.
std::optional<qsizetype> sectionOfAttachment(const Shape& shape,
                                             const std::vector<store::ManagedObjectID>& ids,
                                             const store::ManagedObjectID& id) {
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return std::nullopt;
    return sectionOfAttachment(shape, qsizetype(found - ids.begin()));
}

} // namespace AttachmentTableRows
