#include "ui/maillist/MailListRows.h"

#include <algorithm>

namespace {

bool holds(const std::vector<std::vector<MailListRows::Key>>& sections, const MailListRows::Key& key) {
    if (key.isEmpty())
        return false;
    for (const auto& rows : sections)
        if (std::find(rows.begin(), rows.end(), key) != rows.end())
            return true;
    return false;
}

} // namespace

std::vector<MailListRows::Key> MailListRows::reload(std::vector<std::vector<Key>> sections) {
    sections_ = std::move(sections);
    if (!holds(sections_, highlighted_))
        highlighted_.clear();
    std::vector<Key> gone;
    for (auto it = handedOver_.begin(); it != handedOver_.end();) {
        if (holds(sections_, *it)) {
            ++it;
            continue;
        }
        gone.push_back(*it);
        it = handedOver_.erase(it);
    }
    return gone;
}

void MailListRows::insert(const fnd::IndexPath& at, const Key& key) {
    if (at.section < 0 || at.row < 0)
        return;
    if (size_t(at.section) >= sections_.size())
        sections_.resize(size_t(at.section) + 1);
    auto& rows = sections_[size_t(at.section)];
    rows.insert(rows.begin() + std::min(at.row, qsizetype(rows.size())), key);
}

std::optional<MailListRows::Removal> MailListRows::remove(const fnd::IndexPath& at) {
    if (at.section < 0 || at.row < 0 || at.row >= rowCount(at.section))
        return std::nullopt;
    auto& rows = sections_[size_t(at.section)];
    Removal removal;
    removal.key = rows[size_t(at.row)];
    rows.erase(rows.begin() + at.row);
    // An object shows in one row only. The highlight and a handed-over delete go with the row; the
    // selection stays (it shows again when the row comes back: a message read in the Unread view and
    // marked unread again), and so does the swipe target, which then names no row (its sheet acts on
    // nothing).
    const auto held = [&removal](const Key& state) { return !state.isEmpty() && state == removal.key; };
    removal.selected = held(selected_);
    removal.highlighted = held(highlighted_);
    if (removal.highlighted)
        highlighted_.clear();
    removal.swipeTarget = held(swipeTarget_);
    removal.deleteHandedOver = handedOver_.remove(removal.key);
    return removal;
}

void MailListRows::move(const fnd::IndexPath& from, const fnd::IndexPath& to) {
    if (from.section < 0 || from.row < 0 || from.row >= rowCount(from.section))
        return;
    auto& rows = sections_[size_t(from.section)];
    const Key key = rows[size_t(from.row)];
    rows.erase(rows.begin() + from.row);
    insert(to, key);
}

qsizetype MailListRows::rowCount(qsizetype section) const {
    return section >= 0 && size_t(section) < sections_.size() ? qsizetype(sections_[size_t(section)].size())
                                                              : 0;
}

MailListRows::Key MailListRows::keyAt(const fnd::IndexPath& at) const {
    return at.row >= 0 && at.row < rowCount(at.section) ? sections_[size_t(at.section)][size_t(at.row)]
                                                        : Key();
}

std::optional<fnd::IndexPath> MailListRows::indexPathOf(const Key& key) const {
    if (key.isEmpty())
        return std::nullopt;
    for (size_t section = 0; section < sections_.size(); ++section) {
        const auto& rows = sections_[section];
        if (const auto it = std::find(rows.begin(), rows.end(), key); it != rows.end())
            return fnd::IndexPath{qsizetype(section), qsizetype(it - rows.begin())};
    }
    return std::nullopt;
}

MailListRows::Key MailListRows::takeSwipeTarget() {
    Key key = swipeTarget_;
    swipeTarget_.clear();
    return key;
}

void MailListRows::noteDeleteHandedOver(const Key& key) {
    if (!key.isEmpty())
        handedOver_.insert(key);
}
