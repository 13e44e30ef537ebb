// Select mode of list screens: rows with a radio circle at their leading edge that a tap ticks, and
// the bookkeeping of the ticked rows while rows and sections come and go.
//
// SelectableTableViewCell owns the circle, slides its content aside for it in select mode and
// ignores the table's own highlight and selection meanwhile. MultiSelectController tells the
// visible cells to enter or leave select mode in one 0.3 s animation, and tells its delegate when
// the selection becomes empty or not. Walks go from the last section to the first and, within a
// section, from the highest row to the lowest.
//
// Screens give it their rows' identity (setRowIdentity: the objects' ids, as the list adapter
// FetchedListDataSource answers them): ticks are then kept by row key and stay with their rows
// through any insertion, deletion or move by themselves; a ticked row that is gone no longer
// counts. Without an identity the controller keeps the ticked rows per section under
// "section:row" keys, and the screen forwards each row and section change of its table from inside
// the update batch (the table still reports the counts from before the change); rows compare as
// numbers. Main thread only.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/SwipeRows.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SelectableTableViewCell : public ScrollableTableViewCell {
public:
    explicit SelectableTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                     const QString& reuseIdentifier = {});

    bool selectMode() const { return selectMode_; }
    ui::ImageView* selectorView() const { return selectorView_.get(); }
    void setSelectorView(const std::shared_ptr<ui::ImageView>& view);
    bool isRadioSelected() const { return selectorView_ && selectorView_->isHighlighted(); }

    virtual void setSelectMode(bool selectMode);
    void setRadioSelected(bool selected);
    void selectModeAnimationComplete();
    virtual void layoutSelectorAndContent(bool selectMode);
    void layoutSubviews() override;

    void setSelectionStyle(ui::TableViewCellSelectionStyle style) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void setSelected(bool selected, bool animated = false) override;

    static constexpr double kSelectorMargin = 10;

private:
    void initSelectorView();
    std::shared_ptr<ui::ImageView> selectorView_;
    bool selectMode_ = false;
};

class MultiSelectController;

class MultiSelectDelegateProtocol {
public:
    virtual ~MultiSelectDelegateProtocol() = default;
    virtual void multiSelectNoItemsSelected(MultiSelectController& controller) = 0;
    virtual void multiSelectHasItemsSelected(MultiSelectController& controller) = 0;
    virtual void multiSelectItemSelectedOrDeselected(MultiSelectController& /*controller*/) {}
};

class MultiSelectController {
public:
    // How rows are told apart: a key per row (empty: none) and the row of a key now.
    using RowIdentity = ::RowIdentity;

    explicit MultiSelectController(const std::shared_ptr<ui::TableView>& tableView);

    // Keys the ticks by row identity from now on (the ticks so far are dropped).
    void setRowIdentity(RowIdentity identity);
    bool hasRowIdentity() const { return identity_.has_value(); }
    // The keys of the ticked rows that still have a row (identity only).
    std::vector<QString> selectedKeys() const;

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& tableView) { tableView_ = tableView; }
    std::shared_ptr<MultiSelectDelegateProtocol> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<MultiSelectDelegateProtocol>& delegate) { delegate_ = delegate; }

    bool selectMode() const { return selectMode_; }
    void setSelectMode(bool selectMode);
    // From the table delegate's willDisplayCell, for every row about to show.
    void setSelectModeForCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath);
    // From didSelectRow while in select mode.
    void toggleSelectForIndexPath(const ui::IndexPath& indexPath);
    void selectAll();
    void clearAll();
    qsizetype selectedCount() const;
    std::vector<ui::IndexPath> selectedIndexPaths() const;
    void performActionOnSelected(const std::function<void(const ui::IndexPath&)>& action) const;
    // Stops at the first false.
    void performCancelableActionOnSelected(const std::function<bool(const ui::IndexPath&)>& action) const;

    // Changes of the table, forwarded from inside its update batch.
    void insertCell(const ui::IndexPath& indexPath, ui::TableView& tableView);
    void deleteCell(const ui::IndexPath& indexPath, ui::TableView& tableView);
    void insertSection(qsizetype section);
    void deleteSection(qsizetype section);

    static QString keyForIndexPath(const ui::IndexPath& indexPath);
    static QString keyForIndexPath(qsizetype section, qsizetype row);
    static std::optional<ui::IndexPath> indexPathForKey(const QString& key);
    // Whether the row is ticked.
    bool isSelected(const ui::IndexPath& indexPath) const;

private:
    // Key text -> the key text when ticked or last moved to another section.
    using SectionMap = std::map<QString, QString>;
    SectionMap& dictionaryForSection(qsizetype section);
    void removeIndexPath(const ui::IndexPath& indexPath);
    void setAllCells(bool selected);
    void setSelectModeForVisibleCells(bool selectMode);
    std::vector<QString> keysInWalkOrder(const SectionMap& map, bool byValue) const;

    // Tells the delegate of a tick or untick.
    void toggled();
    // Identity: the ticked rows' current index paths, walk order.
    std::vector<ui::IndexPath> tickedPathsInWalkOrder() const;
    QString keyOf(const ui::IndexPath& indexPath) const;

    std::optional<RowIdentity> identity_;
    std::vector<QString> tickedKeys_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<MultiSelectDelegateProtocol> delegate_;
    bool selectMode_ = false;
    std::optional<std::map<qsizetype, SectionMap>> sections_;
};
