// One date formatter of a kind for every row on screen: the rows hold it, the slot only looks, so
// the formatter goes (and is made again with the locale of its time) once no row holds it.
#pragma once

#include "platform/foundation/DateFormatter.h"

#include <memory>

namespace ui {

inline std::shared_ptr<fnd::DateFormatter> sharedDateFormatter(std::weak_ptr<fnd::DateFormatter>& slot,
                                                               fnd::DateFormatter::Style dateStyle,
                                                               fnd::DateFormatter::Style timeStyle) {
    if (auto formatter = slot.lock())
        return formatter;
    auto formatter = std::make_shared<fnd::DateFormatter>();
    formatter->setDateStyle(dateStyle);
    formatter->setTimeStyle(timeStyle);
    slot = formatter;
    return formatter;
}

} // namespace ui
