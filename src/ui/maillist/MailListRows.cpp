/*
 * Keeps the list's row states as keys and settles them when rows go. A handed-over delete leaves
 * the list through removed() or listChanged(), whichever meets it first, so it is reported once.
 */
#include "ui/maillist/MailListRows.h"

#include <algorithm>

std::vector<MailListRows::Key> MailListRows::listChanged() {
    if (!highlighted_.isEmpty() && !highlightedIndexPath())
        highlighted_.clear();
    std::vector<Key> gone;
    for (auto it = handedOver_.begin(); it != handedOver_.end();) {
        if (identity_.find(*it)) {
            ++it;
            continue;
        }
        gone.push_back(*it);
        // erase() returns the next element, so the iterator advances by hand only when the key
        // stays.
        it = handedOver_.erase(it);
    }
    return gone;
}

MailListRows::Removal MailListRows::removed(const Key& key) {
    Removal removal;
    // An unset state is an empty key too, so without this test an empty key would match it.
    if (key.isEmpty())
        return removal;
    removal.selected = key == selected_;
    removal.highlighted = key == highlighted_;
    removal.swipeTarget = key == swipeTarget_;
    const auto handed = std::find(handedOver_.begin(), handedOver_.end(), key);
    removal.deleteHandedOver = handed != handedOver_.end();
    if (removal.deleteHandedOver)
        handedOver_.erase(handed);
    if (removal.highlighted)
        highlighted_.clear();
    if (removal.selected || removal.highlighted || removal.swipeTarget || removal.deleteHandedOver)
        removal.key = key;
    return removal;
}

std::pair<MailListRows::Key, MailListRows::Place> MailListRows::takeSwipeTarget() {
    // The place is looked up from swipeTarget_, so the pair must be built before the clear.
    auto taken = std::make_pair(swipeTarget_, swipeTargetIndexPath());
    swipeTarget_.clear();
    return taken;
}

void MailListRows::noteDeleteHandedOver(const Key& key) {
    // Each key is held once, so the single erase in removed() forgets it completely.
    if (key.isEmpty() || isDeleteHandedOver(key))
        return;
    handedOver_.push_back(key);
}

bool MailListRows::isDeleteHandedOver(const Key& key) const {
    return std::find(handedOver_.begin(), handedOver_.end(), key) != handedOver_.end();
}
