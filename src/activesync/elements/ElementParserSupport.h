// Internal to the element parsers: the two ways a parser reads a child that is not a plain value.
#pragma once

#include "activesync/elements/ElementParser.h"
#include "activesync/wbxml/Parser.h"

#include <memory>

namespace ElementParserSupport {

// A nested compound element: a new parser is set into `slot` (replacing an earlier one), given
// `owner`'s reader and sent parseElement() with the child's tag.
template <typename Nested>
Nested& setAndFill(const ElementParser& owner, std::shared_ptr<Nested>& slot, qint64 tag) {
    slot = std::make_shared<Nested>(owner.reader());
    slot->parseElement(tag);
    return *slot;
}

// A list container whose start tag `containerTag` was just read: `onChild` is called for each child
// of tag `childTag` (right after its start tag) and must consume it; other children are skipped.
template <typename OnChild>
void readList(ElementParser& owner, qint64 containerTag, qint64 childTag, OnChild&& onChild) {
    qint64 child = 0;
    while (owner.nextTagReturnTag(containerTag, &child) != Parser::kEnd) {
        if (child == childTag)
            onChild();
        else
            owner.skipTag();
    }
}

} // namespace ElementParserSupport
