#include "ui/maillist/MailListRows.h"

#include <algorithm>

template <class Visit> void MailListRows::forEach(Visit visit) {
    visit(selected_);
    visit(highlighted_);
    visit(swipeTarget_);
    for (auto& tracked : handedOver_)
        visit(tracked);
}

std::vector<MailListRows::Key> MailListRows::reload(const Locate& locate) {
    forEach([&locate](Tracked& tracked) {
        tracked.at = tracked.key.isEmpty() || !locate ? Place() : locate(tracked.key);
    });
    if (!highlighted_.at)
        highlighted_ = {};
    std::vector<Key> gone;
    for (auto it = handedOver_.begin(); it != handedOver_.end();) {
        if (it->at) {
            ++it;
            continue;
        }
        gone.push_back(it->key);
        it = handedOver_.erase(it);
    }
    return gone;
}

void MailListRows::insert(const fnd::IndexPath& at) {
    forEach([&at](Tracked& tracked) {
        if (tracked.at && tracked.at->section == at.section && tracked.at->row >= at.row)
            ++tracked.at->row;
    });
}

MailListRows::Removal MailListRows::remove(const fnd::IndexPath& at) {
    Removal removal;
    const auto held = [&at, &removal](const Tracked& tracked) {
        const bool here = tracked.at && *tracked.at == at;
        if (here)
            removal.key = tracked.key;
        return here;
    };
    removal.selected = held(selected_);
    removal.highlighted = held(highlighted_);
    removal.swipeTarget = held(swipeTarget_);
    const auto handed = std::find_if(handedOver_.begin(), handedOver_.end(), held);
    removal.deleteHandedOver = handed != handedOver_.end();
    if (removal.deleteHandedOver)
        handedOver_.erase(handed);
    if (removal.highlighted)
        highlighted_ = {};
    forEach([&at](Tracked& tracked) {
        if (!tracked.at || tracked.at->section != at.section)
            return;
        if (tracked.at->row == at.row)
            tracked.at.reset(); // the selection or the swipe target, naming no row now
        else if (tracked.at->row > at.row)
            --tracked.at->row;
    });
    return removal;
}

void MailListRows::move(const fnd::IndexPath& from, const fnd::IndexPath& to) {
    forEach([&from, &to](Tracked& tracked) {
        if (!tracked.at)
            return;
        if (*tracked.at == from) {
            tracked.at = to;
            return;
        }
        fnd::IndexPath& place = *tracked.at;
        // Out of the old place, then into the new one.
        if (place.section == from.section && place.row > from.row)
            --place.row;
        if (place.section == to.section && place.row >= to.row)
            ++place.row;
    });
}

std::pair<MailListRows::Key, MailListRows::Place> MailListRows::takeSwipeTarget() {
    auto taken = std::make_pair(swipeTarget_.key, swipeTarget_.at);
    swipeTarget_ = {};
    return taken;
}

void MailListRows::noteDeleteHandedOver(const Key& key, const Place& at) {
    if (key.isEmpty() || isDeleteHandedOver(key))
        return;
    handedOver_.push_back({key, at});
}

bool MailListRows::isDeleteHandedOver(const Key& key) const {
    return std::any_of(handedOver_.begin(), handedOver_.end(),
                       [&key](const Tracked& tracked) { return tracked.key == key; });
}
