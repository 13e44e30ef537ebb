/*
 * Puts table rows into a select mode with a radio mark beside the content and keeps track of the
 * ticked rows. Ticks are stored in one of two forms: by position, as "section:row" keys grouped by
 * section, which must be renumbered whenever rows or sections move, or, once a row identity is
 * set, as keys that the identity turns back into paths on demand. A toggle updates the store, then
 * the cell's mark, then the delegate. Walks over the ticked rows go from the highest path down, so
 * removing a visited row does not shift those still to come.
 */
#include "ui/toolkit/MultiSelect.h"

#include "platform/ui/Animation.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <algorithm>

namespace {

constexpr double kSelectModeAnimationDuration = 0.3;

bool multiSelectRTL() {
    return DeviceRTLSupport::layoutDirectionNeedRTL();
}

// (section, row) of a key text for ordering; keys that do not parse sort first.
std::pair<qsizetype, qsizetype> multiSelectKeyOrder(const QString& key) {
    if (auto path = MultiSelectController::indexPathForKey(key))
        return {path->section, path->row};
    return {-1, -1};
}

} // namespace

// ---------------------------------------------------------------- SelectableTableViewCell

SelectableTableViewCell::SelectableTableViewCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ScrollableTableViewCell(style, reuseIdentifier) {
    initSelectorView();
}

// A null view leaves the cell without a selector, which is why the other methods test
// selectorView_ before using it. The new view gets its place at the next layoutSelectorAndContent.
void SelectableTableViewCell::setSelectorView(const std::shared_ptr<ui::ImageView>& view) {
    if (selectorView_)
        selectorView_->removeFromSuperview();
    selectorView_ = view;
    if (view)
        addSubview(view);
}

// The selector starts hidden just outside the leading edge, at x = -width, or at the cell's right
// edge in right-to-left layout, so that entering select mode can slide it in from there.
void SelectableTableViewCell::initSelectorView() {
    selectorView_ = ImageViewUtils::radioSelectorImageView();
    selectorView_->setHidden(true);
    selectorView_->sizeToFit();
    const QSizeF size = selectorView_->frame().size();
    const double x = multiSelectRTL() ? bounds().width() : -size.width();
    selectorView_->setFrame(QRectF(x, (frame().height() - size.height()) / 2, size.width(), size.height()));
    addSubview(selectorView_);
}

void SelectableTableViewCell::setSelectMode(bool selectMode) {
    // The list sets the mode of every cell it shows, laid out already in the mode it has: only a
    // change of mode lays the cell out again.
    const bool changed = selectMode != selectMode_;
    // The flag is cleared before the resets when leaving the mode but set after them when entering
    // it.
    if (!selectMode)
        selectMode_ = false;
    // The base class is called directly because this class's overrides do nothing while
    // selectMode_ is set, which is the case when the mode is set to true a second time.
    if (isHighlighted())
        ui::TableViewCell::setHighlighted(false, false);
    // This drops the tick mark too, so a caller that wants it shown must call setRadioSelected
    // afterwards.
    if (selectorView_ && selectorView_->isHighlighted())
        selectorView_->setHighlighted(false);
    if (isSelected())
        ui::TableViewCell::setSelected(false, false);
    if (selectMode)
        selectMode_ = true;
    // Laid out at once instead of at the next layout pass, because the controller reads the new
    // frames right after this call to animate towards them.
    layoutSelectorAndContent(selectMode);
    if (changed)
        setNeedsLayout();
}

// Ignored outside select mode, so the mode has to be set first.
void SelectableTableViewCell::setRadioSelected(bool selected) {
    if (selectMode_ && selectorView_)
        selectorView_->setHighlighted(selected);
}

// The mode is checked again because it may have been switched back on while the animation ran; the
// selector must stay visible then.
void SelectableTableViewCell::selectModeAnimationComplete() {
    if (!selectMode_ && selectorView_)
        selectorView_->setHidden(true);
}

// Places the selector and gives the content the remaining width. With a margin of 10 and an image
// 24 wide in a cell 320 wide, left-to-right content starts at 24 + 20 = 44 and is 276 wide.
// Right-to-left content keeps its left edge and ends at 276, with the selector at 286. Outside the
// mode the content gets the space back and the selector waits beyond the edge.
void SelectableTableViewCell::layoutSelectorAndContent(bool selectMode) {
    if (!selectorView_)
        return;
    const double W = frame().width();
    const double H = frame().height();
    const double h = selectorView_->frame().height();
    const double y = (H - h) / 2;
    ui::View* content = contentView();
    QRectF c = content->frame();
    const bool rtl = multiSelectRTL();
    if (selectMode) {
        const double w = selectorView_->image().size().width();
        selectorView_->setHidden(false);
        if (!rtl) {
            selectorView_->setFrame(QRectF(kSelectorMargin, y, w, h));
            const double x = w + 2 * kSelectorMargin;
            // The new width is taken from the current one, so this must not run again on content
            // already moved: 276 would shrink to 232.
            if (c.x() != x)
                content->setFrame(QRectF(x, c.y(), c.width() - x, c.height()));
        } else {
            selectorView_->setFrame(QRectF(W - kSelectorMargin - w, y, w, h));
            const double right = W - 2 * kSelectorMargin - w;
            if (c.right() != right)
                content->setFrame(QRectF(c.x(), c.y(), right - c.x(), c.height()));
        }
    } else {
        const double w = selectorView_->frame().width();
        if (!rtl) {
            if (c.x() != 0)
                content->setFrame(QRectF(0, c.y(), W, c.height()));
            selectorView_->setFrame(QRectF(-w, y, w, h));
        } else {
            if (c.right() != W)
                content->setFrame(QRectF(c.x(), c.y(), W - c.x(), c.height()));
            selectorView_->setFrame(QRectF(W, y, w, h));
        }
    }
    // A row slid aside keeps its content to the part that shows.
    content->setFrame(frameWithinClearance(content->frame()));
}

void SelectableTableViewCell::layoutSubviews() {
    ScrollableTableViewCell::layoutSubviews();
    const bool rtl = multiSelectRTL();
    const std::vector<const ui::View*> without{selectorView_.get()};
    // The two right-to-left calls enclose the layout because it changes the content's width, on
    // which mirrored positions depend.
    if (rtl)
        ViewRTLSupport::makeLTRForSubviewsWithoutViews(*contentView(), without);
    layoutSelectorAndContent(selectMode_);
    if (rtl)
        ViewRTLSupport::makeRTLForSubviewsWithoutViews(*contentView(), without);
    // The standard labels follow the content's width beside the selector.
    layoutStandardContents();
}

// A style set during select mode is dropped, not kept for later.
void SelectableTableViewCell::setSelectionStyle(ui::TableViewCellSelectionStyle style) {
    if (selectMode_)
        return;
    ui::TableViewCell::setSelectionStyle(style);
}

// In select mode the selector's highlighted state stands for a tick, so the table's press feedback
// must not reach it. Outside the mode that state is kept off.
void SelectableTableViewCell::setHighlighted(bool highlighted, bool animated) {
    if (selectMode_)
        return;
    ui::TableViewCell::setHighlighted(highlighted, animated);
    if (selectorView_)
        selectorView_->setHighlighted(false);
}

void SelectableTableViewCell::setSelected(bool selected, bool animated) {
    if (selectMode_)
        return;
    ui::TableViewCell::setSelected(selected, animated);
    if (selectorView_)
        selectorView_->setHighlighted(false);
}

// ---------------------------------------------------------------- MultiSelectController

MultiSelectController::MultiSelectController(const std::shared_ptr<ui::TableView>& tableView)
    : tableView_(tableView) {}

QString MultiSelectController::keyForIndexPath(const ui::IndexPath& indexPath) {
    return keyForIndexPath(indexPath.section, indexPath.row);
}

QString MultiSelectController::keyForIndexPath(qsizetype section, qsizetype row) {
    return QStringLiteral("%1:%2").arg(section).arg(row);
}

// "2:15" gives section 2, row 15, while "2" or "2:1:5" gives nothing.
std::optional<ui::IndexPath> MultiSelectController::indexPathForKey(const QString& key) {
    const QStringList parts = key.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    // Integer values of the two parts (text that is no number counts as 0).
    return ui::IndexPath{parts[0].toLongLong(), parts[1].toLongLong()};
}

// Creates the store and the section's entry when they are absent, so code that only reads uses
// find instead. The reference is good only until that entry is erased, which removeIndexPath does
// when the last key leaves.
MultiSelectController::SectionMap& MultiSelectController::dictionaryForSection(qsizetype section) {
    if (!sections_)
        sections_.emplace();
    return (*sections_)[section];
}

// Both stores are emptied, since ticks recorded in one form have no meaning in the other. Marks on
// visible cells are not updated and the delegate is not told.
void MultiSelectController::setRowIdentity(RowIdentity identity) {
    identity_ = std::move(identity);
    tickedKeys_.clear();
    if (sections_)
        sections_->clear();
}

// An empty key means that the row cannot be ticked: toggling ignores it and selecting all passes
// over it.
QString MultiSelectController::keyOf(const ui::IndexPath& indexPath) const {
    return identity_ && identity_->keyForIndexPath ? identity_->keyForIndexPath(indexPath) : QString();
}

std::vector<ui::IndexPath> MultiSelectController::tickedPathsInWalkOrder() const {
    std::vector<ui::IndexPath> paths;
    if (!identity_ || !identity_->indexPathForKey)
        return paths;
    // A key whose row cannot be found is skipped but stays in tickedKeys_, so the row counts as
    // ticked again if it comes back.
    for (const QString& key : tickedKeys_)
        if (auto path = identity_->indexPathForKey(key))
            paths.push_back(*path);
    std::sort(paths.begin(), paths.end(), [](const ui::IndexPath& a, const ui::IndexPath& b) {
        // Highest section first, then highest row: (1,2), (0,10), (0,9).
        return a.section != b.section ? a.section > b.section : a.row > b.row;
    });
    return paths;
}

// Without a row identity the result is empty, even when rows are ticked by position.
std::vector<QString> MultiSelectController::selectedKeys() const {
    std::vector<QString> keys;
    for (const ui::IndexPath& path : tickedPathsInWalkOrder())
        keys.push_back(keyOf(path));
    return keys;
}

bool MultiSelectController::isSelected(const ui::IndexPath& indexPath) const {
    if (identity_) {
        const QString key = keyOf(indexPath);
        return !key.isEmpty() && std::find(tickedKeys_.begin(), tickedKeys_.end(), key) != tickedKeys_.end();
    }
    if (!sections_)
        return false;
    auto it = sections_->find(indexPath.section);
    return it != sections_->end() && it->second.count(keyForIndexPath(indexPath));
}

void MultiSelectController::removeIndexPath(const ui::IndexPath& indexPath) {
    if (!sections_)
        return;
    auto it = sections_->find(indexPath.section);
    if (it == sections_->end())
        return;
    it->second.erase(keyForIndexPath(indexPath));
    if (it->second.empty())
        sections_->erase(it);
}

// Entering keeps ticks that already exist. Leaving discards them in both forms without telling the
// delegate.
void MultiSelectController::setSelectMode(bool selectMode) {
    if (selectMode) {
        if (!sections_)
            sections_.emplace();
    } else {
        sections_.reset();
        tickedKeys_.clear();
    }
    setSelectModeForVisibleCells(selectMode);
    selectMode_ = selectMode;
}

void MultiSelectController::setSelectModeForVisibleCells(bool selectMode) {
    auto table = tableView();
    if (!table)
        return;
    std::vector<std::shared_ptr<SelectableTableViewCell>> cells;
    for (ui::TableViewCell* cell : table->visibleCells())
        if (auto* selectable = dynamic_cast<SelectableTableViewCell*>(cell))
            cells.push_back(std::static_pointer_cast<SelectableTableViewCell>(selectable->sharedView()));
    // Unless the first visible cell is a selectable one, no cell is changed. Testing for an empty
    // list first also makes front() valid.
    if (cells.empty() ||
        cells.front().get() != dynamic_cast<SelectableTableViewCell*>(table->visibleCells().front()))
        return;
    // The cells take their new frames now; the animation moves them there from where they were.
    ui::Animation animation(kSelectModeAnimationDuration);
    for (const auto& cell : cells) {
        const QRectF contentBefore = cell->contentView()->frame();
        const QRectF selectorBefore = cell->selectorView() ? cell->selectorView()->frame() : QRectF();
        // The cell jumps to its final layout, its frame is noted, and the old frame is put back
        // for the animation to start from. Content going from x = 0 to 44 is thus set to 44,
        // returned to 0 and animated to 44.
        cell->setSelectMode(selectMode);
        const QRectF contentAfter = cell->contentView()->frame();
        cell->contentView()->setFrame(contentBefore);
        animation.frame(*cell->contentView(), contentAfter);
        if (auto* selector = cell->selectorView()) {
            const QRectF selectorAfter = selector->frame();
            selector->setFrame(selectorBefore);
            animation.frame(*selector, selectorAfter);
        }
    }
    // Held weakly, because a cell may be destroyed before the animation ends.
    std::vector<std::weak_ptr<SelectableTableViewCell>> told(cells.begin(), cells.end());
    animation.start([told](bool) {
        for (const auto& weak : told)
            if (auto cell = weak.lock())
                cell->selectModeAnimationComplete();
    });
}

void MultiSelectController::setSelectModeForCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath) {
    auto* selectable = dynamic_cast<SelectableTableViewCell*>(&cell);
    if (!selectable)
        return;
    // The mode comes first: setSelectMode clears the mark, and setRadioSelected has no effect
    // outside the mode. A reused cell thereby loses the mark of the row it showed before.
    selectable->setSelectMode(selectMode_);
    selectable->setRadioSelected(isSelected(indexPath));
}

// With an identity the tick is stored whether or not the row has a cell, and a cell only gets its
// mark updated. By position, the tick changes only together with a selectable cell for the row.
void MultiSelectController::toggleSelectForIndexPath(const ui::IndexPath& indexPath) {
    if (identity_) {
        const QString key = keyOf(indexPath);
        if (key.isEmpty())
            return;
        auto it = std::find(tickedKeys_.begin(), tickedKeys_.end(), key);
        const bool ticked = it == tickedKeys_.end();
        if (ticked)
            tickedKeys_.push_back(key);
        else
            tickedKeys_.erase(it);
        auto table = tableView();
        if (auto* cell = table
                             ? dynamic_cast<SelectableTableViewCell*>(table->cellForRowAtIndexPath(indexPath))
                             : nullptr)
            cell->setRadioSelected(ticked);
        toggled();
        return;
    }
    SectionMap& section = dictionaryForSection(indexPath.section);
    const QString key = keyForIndexPath(indexPath);
    const bool present = section.count(key) > 0;
    auto table = tableView();
    auto* cell =
        table ? dynamic_cast<SelectableTableViewCell*>(table->cellForRowAtIndexPath(indexPath)) : nullptr;
    if (cell) {
        if (present) {
            // This may erase the section's whole entry, so `section` must not be used after it.
            removeIndexPath(indexPath);
            cell->setRadioSelected(false);
        } else {
            section[key] = key;
            cell->setRadioSelected(true);
        }
    }
    toggled();
}

// The count decides what is reported: 0 as no items and 1 as has items, whether 1 was reached from
// 0 or from 2. Any count, including these, is followed by the general notice.
void MultiSelectController::toggled() {
    auto d = delegate();
    if (!d)
        return;
    const qsizetype count = selectedCount();
    if (count == 0)
        d->multiSelectNoItemsSelected(*this);
    else if (count == 1)
        d->multiSelectHasItemsSelected(*this);
    d->multiSelectItemSelectedOrDeselected(*this);
}

void MultiSelectController::setAllCells(bool selected) {
    auto table = tableView();
    if (identity_) {
        // Cleared before refilling so that no key is listed twice; keys of rows no longer in the
        // table go as well.
        tickedKeys_.clear();
        if (selected && table)
            for (qsizetype s = 0; s < table->numberOfSections(); ++s)
                for (qsizetype r = 0; r < table->numberOfRowsInSection(s); ++r)
                    if (const QString key = keyOf(ui::IndexPath{s, r}); !key.isEmpty())
                        tickedKeys_.push_back(key);
    } else if (selected) {
        if (table)
            for (qsizetype s = 0; s < table->numberOfSections(); ++s) {
                SectionMap& map = dictionaryForSection(s);
                for (qsizetype r = 0; r < table->numberOfRowsInSection(s); ++r) {
                    const QString key = keyForIndexPath(s, r);
                    // emplace leaves an existing entry as it is, including its value.
                    map.emplace(key, key);
                }
            }
    } else if (sections_) {
        sections_->clear();
    }
    if (!table)
        return;
    const auto visible = table->visibleCells();
    if (visible.empty() || !dynamic_cast<SelectableTableViewCell*>(visible.front()))
        return;
    for (ui::TableViewCell* cell : visible)
        if (auto* selectable = dynamic_cast<SelectableTableViewCell*>(cell))
            selectable->setRadioSelected(selected);
}

// The delegate hears only of the step from nothing ticked to something ticked, and the per-item
// notice of toggled() is not sent. clearAll reports the opposite step in the same way.
void MultiSelectController::selectAll() {
    const qsizetype before = selectedCount();
    setAllCells(true);
    if (before == 0 && selectedCount() > 0)
        if (auto d = delegate())
            d->multiSelectHasItemsSelected(*this);
}

void MultiSelectController::clearAll() {
    const qsizetype before = selectedCount();
    setAllCells(false);
    if (before > 0)
        if (auto d = delegate())
            d->multiSelectNoItemsSelected(*this);
}

// With an identity only keys that currently lead to a row are counted, so the count can be lower
// than the number of stored keys.
qsizetype MultiSelectController::selectedCount() const {
    if (identity_)
        return qsizetype(tickedPathsInWalkOrder().size());
    qsizetype count = 0;
    if (sections_)
        for (const auto& [section, map] : *sections_)
            count += qsizetype(map.size());
    return count;
}

// Always returns the map's keys; `byValue` only chooses whether the entries are ordered by value
// or by key. Compared as text, "0:9" would come before "0:10" in descending order, hence the
// parsed numbers. Keys that do not parse end up last here.
std::vector<QString> MultiSelectController::keysInWalkOrder(const SectionMap& map, bool byValue) const {
    std::vector<std::pair<QString, QString>> entries(map.begin(), map.end());
    // Highest first, rows compared as numbers (row 10 after row 9 and before row 11).
    std::stable_sort(entries.begin(), entries.end(), [byValue](const auto& a, const auto& b) {
        return multiSelectKeyOrder(byValue ? a.second : a.first) >
               multiSelectKeyOrder(byValue ? b.second : b.first);
    });
    std::vector<QString> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries)
        keys.push_back(entry.first);
    return keys;
}

std::vector<ui::IndexPath> MultiSelectController::selectedIndexPaths() const {
    std::vector<ui::IndexPath> out;
    performActionOnSelected([&out](const ui::IndexPath& path) { out.push_back(path); });
    return out;
}

void MultiSelectController::performActionOnSelected(
    const std::function<void(const ui::IndexPath&)>& action) const {
    if (identity_) {
        for (const ui::IndexPath& path : tickedPathsInWalkOrder())
            action(path);
        return;
    }
    if (!sections_)
        return;
    // The walk uses a copy so that the action may change the selection, for example by deleting
    // the row it is given.
    const auto copy = *sections_;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        for (const QString& key : keysInWalkOrder(it->second, false))
            if (auto path = indexPathForKey(key))
                action(*path);
}

// Stops at the first path for which the action returns false. By position, rows within a section
// are ordered by their stored values, not their keys.
void MultiSelectController::performCancelableActionOnSelected(
    const std::function<bool(const ui::IndexPath&)>& action) const {
    if (identity_) {
        for (const ui::IndexPath& path : tickedPathsInWalkOrder())
            if (!action(path))
                return;
        return;
    }
    if (!sections_)
        return;
    const auto copy = *sections_;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        for (const QString& key : keysInWalkOrder(it->second, true)) {
            auto path = indexPathForKey(key);
            if (path && !action(*path))
                return;
        }
}

void MultiSelectController::insertCell(const ui::IndexPath& p, ui::TableView& tableView) {
    if (identity_)
        return; // the keys follow their rows
    SectionMap& map = dictionaryForSection(p.section);
    const qsizetype n = tableView.numberOfRowsInSection(p.section);
    if (map.empty() || p.row >= n)
        return;
    // Goes from the last row down so that each key moves into a slot already vacated. With rows 2
    // and 3 ticked and a row inserted at 2, 3 becomes 4 and then 2 becomes 3; going upwards, 2
    // would overwrite 3. The inserted row starts unticked.
    for (qsizetype i = n - 1; i >= p.row; --i) {
        auto found = map.find(keyForIndexPath(p.section, i));
        if (found == map.end())
            continue;
        const QString value = found->second;
        map.erase(found);
        // Only the key is renumbered; the value moves along unchanged and still takes part in the
        // by-value order.
        map[keyForIndexPath(p.section, i + 1)] = value;
    }
}

// Must run while the table still reports the row count from before the deletion. With 5 rows,
// ticks on 1, 3 and 4 and row 1 deleted, the ticks end on 2 and 3. A count of 4 would end the loop
// early and leave the tick on row 4 unmoved.
void MultiSelectController::deleteCell(const ui::IndexPath& p, ui::TableView& tableView) {
    if (identity_)
        return;
    if (dictionaryForSection(p.section).empty())
        return;
    removeIndexPath(p);
    // Fetched again because removeIndexPath may have erased the entry. This can create an empty
    // one, which the end of the method removes.
    SectionMap& map = dictionaryForSection(p.section);
    const qsizetype n = tableView.numberOfRowsInSection(p.section);
    for (qsizetype i = p.row; i <= n - 2; ++i) {
        auto found = map.find(keyForIndexPath(p.section, i + 1));
        if (found == map.end())
            continue;
        const QString value = found->second;
        map.erase(found);
        map[keyForIndexPath(p.section, i)] = value;
    }
    if (map.empty())
        sections_->erase(p.section);
}

void MultiSelectController::insertSection(qsizetype s) {
    if (identity_)
        return;
    std::vector<ui::IndexPath> moved;
    // Paths arrive with the highest section first, so the walk can stop at the first section below
    // `s`.
    performCancelableActionOnSelected([&](const ui::IndexPath& path) {
        if (path.section < s)
            return false;
        moved.push_back(path);
        return true;
    });
    // The changes wait until the walk is over, and the highest section moves first. If (2,1) moved
    // to (3,1) while (3,1) was also ticked, moving (3,1) on would then take both ticks away.
    for (const ui::IndexPath& path : moved) {
        const QString key = keyForIndexPath(path.section + 1, path.row);
        removeIndexPath(path);
        dictionaryForSection(path.section + 1)[key] = key;
    }
}

void MultiSelectController::deleteSection(qsizetype s) {
    if (identity_ || !sections_)
        return;
    sections_->erase(s);
    // The section numbers are collected first because the loop below erases and adds entries.
    // Lower sections must move first, each into the place just freed: after deleting section 1, 2
    // becomes 1 and then 3 becomes 2.
    std::vector<qsizetype> higher;
    for (const auto& [section, map] : *sections_)
        if (section > s)
            higher.push_back(section);
    for (qsizetype section : higher) {
        SectionMap old = std::move((*sections_)[section]);
        sections_->erase(section);
        // The section number is part of each key, so the keys are rebuilt as well: "3:7" becomes
        // "2:7". Values are reset to the new keys.
        SectionMap renumbered;
        for (const auto& [key, value] : old)
            if (auto path = indexPathForKey(key)) {
                const QString moved = keyForIndexPath(section - 1, path->row);
                renumbered[moved] = moved;
            }
        (*sections_)[section - 1] = std::move(renumbered);
    }
}
