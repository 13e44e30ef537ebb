// A table view: rows in sections, plain or grouped, scrolled in a scroll view. Only the rows on
// screen have cells (asked of the data source as they come into view, reused by identifier as they
// leave), so tables of any length stay fast.
//
// Heights: the delegate's heightForRowAtIndexPath, else rowHeight (44); a row of height 0 is not
// shown and gets no cell. A row's height, once asked, is kept: a batch update asks again only for
// the rows it inserts or reloads and the rows on screen (a batch of no changes is how a screen
// makes its shown rows take new heights). With an estimatedRowHeight above 0 the table asks only
// for the rows that come into view, placing the others at the estimate (or at the height they had
// before a reload) until they show, so that reloads and updates of long lists cost what is on
// screen. Section headers and footers: the delegate's views or heights, else a standard view for
// the data source's titles (grouped sections are spaced even without titles).
//
// Updates: insert, delete, move and reload rows and sections, alone or between beginUpdates and
// endUpdates. Inside a batch the table keeps answering the counts from before the batch
// (numberOfSections, numberOfRowsInSection) and asks the data source only at the end, where
// deletions, reloads and the sources of moves name rows as they were, and insertions and the
// destinations of moves rows as they become. Cells of rows that stay or move keep their identity
// (a cell being edited stays the same object). An update whose counts do not add up is reported
// with a warning and replaced by a full reload.
//
// Touches: a tap selects a row (willSelect, then didSelect; the previous selection is
// deselected); a vertical drag scrolls; a leftward swipe on a row the data source can edit reveals
// its delete button, whose tap commits the deletion.
//
// Section index: when the data source gives index titles (and the table has at least
// sectionIndexMinimumDisplayRowCount rows), a strip at the trailing edge (the left edge right to
// left) lists them over the rows, centred top to bottom; a press or a drag over a title scrolls the
// section the data source names for it to the top (nothing for -1). Main thread only.
#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine };

using IndexPath = fnd::IndexPath;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual qsizetype numberOfSectionsInTableView(TableView& /*tableView*/) { return 1; }
    virtual qsizetype numberOfRowsInSection(TableView& tableView, qsizetype section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) = 0;
    virtual QString titleForHeaderInSection(TableView& /*tableView*/, qsizetype /*section*/) { return {}; }
    virtual QString titleForFooterInSection(TableView& /*tableView*/, qsizetype /*section*/) { return {}; }
    // Rows that may be deleted by a swipe (none unless answered).
    virtual bool canEditRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
        return false;
    }
    virtual void commitEditingStyle(TableView& /*tableView*/, TableViewCellEditingStyle /*style*/,
                                    const IndexPath& /*indexPath*/) {}
    // The titles of the section index (none: no index), read at each reload.
    virtual QStringList sectionIndexTitlesForTableView(TableView& /*tableView*/) { return {}; }
    // The section a touched index title stands for; -1 for none.
    virtual qsizetype sectionForSectionIndexTitle(TableView& /*tableView*/, const QString& /*title*/,
                                                  qsizetype index) {
        return index;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& /*tableView*/,
                                                          const IndexPath& /*indexPath*/) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& /*tableView*/, qsizetype /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForFooterInSection(TableView& /*tableView*/, qsizetype /*section*/) {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& /*tableView*/, qsizetype /*section*/) {
        return nullptr;
    }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& /*tableView*/, qsizetype /*section*/) {
        return nullptr;
    }
    virtual bool shouldHighlightRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
        return true;
    }
    // The row to select instead (nullopt: select nothing).
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& /*tableView*/,
                                                              const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
    virtual void didDeselectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
    virtual void willDisplayCell(TableView& /*tableView*/, TableViewCell& /*cell*/,
                                 const IndexPath& /*indexPath*/) {}
    virtual void didEndDisplayingCell(TableView& /*tableView*/, TableViewCell& /*cell*/,
                                      const IndexPath& /*indexPath*/) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& /*tableView*/,
                                                                    const IndexPath& /*indexPath*/) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView& /*tableView*/,
                                                                      const IndexPath& /*indexPath*/) {
        return QStringLiteral("Delete");
    }
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView& /*tableView*/,
                                                          const IndexPath& /*indexPath*/) {}
    virtual void willBeginEditingRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
    virtual void didEndEditingRowAtIndexPath(TableView& /*tableView*/,
                                             const std::optional<IndexPath>& /*indexPath*/) {}
};

class TableView : public ScrollView {
public:
    explicit TableView(const QRectF& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::weak_ptr<TableViewDataSource>& dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<TableViewDelegate>& delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height);
    // Negative: the style's standard heights.
    void setSectionHeaderHeight(double height);
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    QColor separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const QColor& color);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& insets);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    // Whether the cells' margins follow the readable width: on a table wider than the readable
    // content width (672 points) plus the standard margins, the cells' standard contents keep to a
    // centred column of that width. Off by default.
    bool cellLayoutMarginsFollowReadableWidth() const { return cellLayoutMarginsFollowReadableWidth_; }
    void setCellLayoutMarginsFollowReadableWidth(bool follow);
    // The leading and trailing margin the table gives its cells at its present width.
    double cellLayoutMargin() const;
    static constexpr double kReadableContentWidth = 672;
    // The views above the first section and below the last, at the table's width and their own
    // heights; the rows follow a height they change later (no need to set them again).
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);

    // --- data
    virtual void reloadData();
    // The section index shows only from this many rows on (screens hide the index while a row is
    // swiped by raising it).
    qsizetype sectionIndexMinimumDisplayRowCount() const { return sectionIndexMinimumDisplayRowCount_; }
    void setSectionIndexMinimumDisplayRowCount(qsizetype count);
    // Reads the index titles again (without reloading the rows).
    void reloadSectionIndexTitles();
    QColor sectionIndexColor() const { return sectionIndexColor_; }
    void setSectionIndexColor(const QColor& color);
    QColor sectionIndexBackgroundColor() const { return sectionIndexBackgroundColor_; }
    void setSectionIndexBackgroundColor(const QColor& color);
    // The index strip while it shows, else null.
    View* sectionIndexView() const;
    const QStringList& sectionIndexTitles() const { return sectionIndexTitles_; }
    // What a touch on the index title at `index` does: the section the data source names for it
    // scrolls to the top (as far as the content goes).
    void scrollToSectionIndexTitle(qsizetype index);
    static constexpr double kSectionIndexWidth = 20;
    // The counts the table shows now (inside a batch: from before it).
    qsizetype numberOfSections();
    qsizetype numberOfRowsInSection(qsizetype section);

    // --- cells and geometry (content coordinates)
    // The cell of a row on screen, else null.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& point);
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    QRectF rectForRowAtIndexPath(const IndexPath& indexPath);
    QRectF rectForSection(qsizetype section);
    QRectF rectForHeaderInSection(qsizetype section);
    QRectF rectForFooterInSection(qsizetype section);
    View* headerViewForSection(qsizetype section);
    View* footerViewForSection(qsizetype section);

    // --- reuse
    // A cell queued under the identifier (prepared for reuse), or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const QString& identifier);
    // Registers how to make cells of an identifier for dequeueReusableCellWithIdentifierForIndexPath.
    void registerCellFactory(const QString& identifier,
                             std::function<std::shared_ptr<TableViewCell>()> factory);
    // A queued cell, else a new one from the registered factory (null when none is registered).
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifierForIndexPath(const QString& identifier,
                                                                                 const IndexPath& indexPath);

    // --- updates
    void beginUpdates();
    virtual void endUpdates();
    // beginUpdates, the block, endUpdates; then the completion.
    void performBatchUpdates(const std::function<void()>& updates,
                             const std::function<void(bool)>& completion = {});
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    // The row's cell goes with it (inside a batch: `from` as the row was, `to` as it becomes).
    void moveRowAtIndexPath(const IndexPath& from, const IndexPath& to);
    void insertSections(const std::set<qsizetype>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<qsizetype>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::set<qsizetype>& sections, TableViewRowAnimation animation);
    bool isUpdating() const { return updateDepth_ > 0; }

    // --- selection and scrolling
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // --- swipe to delete
    // The row whose delete button shows, if any.
    std::optional<IndexPath> swipedIndexPath() const { return swiped_; }
    // Opens (or closes, with nullopt) a row's delete button as a swipe would.
    void showDeleteConfirmationForRowAtIndexPath(const std::optional<IndexPath>& indexPath);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;
    void touchBegan(const QPointF& point) override;
    void touchCancelled() override;
    void touchEndedAsTap(const QPointF& point) override;
    bool swipeBegan(const QPointF& point) override;
    void swipeMoved(double dx) override;
    void swipeEnded(double dx) override;
    void boundsSizeDidChange(const QSizeF& oldSize) override;
    // A header or footer view that grows or shrinks moves the rows (a search bar showing its scope
    // bar), as a new one would.
    void subviewSizeDidChange(View& subview, const QSizeF& oldSize) override;

private:
    struct Section {
        double top = 0; // y of the header
        double headerHeight = 0;
        double footerHeight = 0;
        QString headerTitle;
        QString footerTitle;
        std::vector<double> rowTops; // y of each row
        std::vector<double> rowHeights;
        std::vector<char> rowAsked; // the height came from the delegate since the last change
        double height = 0;          // header + rows + footer
    };
    // Heights carried into a rebuilt model: per new section, per new row (none: not known).
    struct KnownHeight {
        double height = 0;
        bool asked = false;
    };
    using KnownHeights = std::vector<std::vector<std::optional<KnownHeight>>>;
    struct IndexPathLess {
        bool operator()(const IndexPath& a, const IndexPath& b) const {
            return a.section != b.section ? a.section < b.section : a.row < b.row;
        }
    };
    struct Batch {
        std::set<qsizetype> deletedSections, insertedSections, reloadedSections;
        std::set<IndexPath, IndexPathLess> deletedRows, insertedRows, reloadedRows;
        std::vector<std::pair<IndexPath, IndexPath>> movedRows;
    };

    void ensureModel();
    void rebuildModel(const KnownHeights* known = nullptr);
    double askHeight(const IndexPath& indexPath);
    // Places sections and rows from the heights the model holds (nothing asked).
    void placeRows();
    // Asks for the heights not yet asked of the rows in view, until the rows in view stay the same.
    void measureRowsInView();
    KnownHeights heightsByPosition() const;
    void tile();
    void layoutCell(TableViewCell& cell, const IndexPath& indexPath);
    void enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath);
    void discardAllCells();
    std::shared_ptr<View> makeSectionView(qsizetype section, bool footer);
    void applyBatch(const Batch& batch);
    double defaultHeaderHeight(qsizetype section, const QString& title) const;
    double defaultFooterHeight(qsizetype section, const QString& title) const;
    void setHighlightedRow(const std::optional<IndexPath>& indexPath);
    void closeSwipe();
    void placeSectionIndex();

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    TableViewStyle style_;
    std::vector<Section> sections_;
    bool modelValid_ = false;
    std::map<IndexPath, std::shared_ptr<TableViewCell>, IndexPathLess> visible_;
    std::map<qsizetype, std::shared_ptr<View>> headers_;
    std::map<qsizetype, std::shared_ptr<View>> footers_;
    std::map<QString, std::vector<std::shared_ptr<TableViewCell>>> reuseQueue_;
    std::map<QString, std::function<std::shared_ptr<TableViewCell>()>> factories_;
    std::set<IndexPath, IndexPathLess> selected_;
    std::optional<IndexPath> highlighted_;
    std::optional<IndexPath> swiped_;
    std::optional<IndexPath> swiping_;
    Batch batch_;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> sectionIndex_;
    QStringList sectionIndexTitles_;
    QColor sectionIndexColor_ = QColor(0x00, 0x7A, 0xFF);
    QColor sectionIndexBackgroundColor_ = QColor(Qt::transparent);
    QColor separatorColor_ = QColor(0xC8, 0xC7, 0xCC);
    qsizetype sectionIndexMinimumDisplayRowCount_ = 0;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    double rowHeight_ = 44;
    double estimatedRowHeight_ = 0;
    double sectionHeaderHeight_ = -1;
    double sectionFooterHeight_ = -1;
    int updateDepth_ = 0;
    bool allowsSelection_ = true;
    bool cellLayoutMarginsFollowReadableWidth_ = false;
    bool tiling_ = false;
};

} // namespace ui
