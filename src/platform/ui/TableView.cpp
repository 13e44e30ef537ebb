/*
 * Shows rows in sections by keeping cells only for those in the viewport and reusing the cells
 * that leave it. A model of section and row positions is built from the data source and delegate;
 * setters mark it invalid, and the next layout or query rebuilds it. tile() then compares the
 * viewport with the model, queues cells that left, fetches new ones and places the section views.
 * Batch updates map old positions to new ones so that cells, heights and selection survive, and an
 * inconsistent batch falls back to a full reload. The section index, swipe to delete and selection
 * all work on that same model and map of visible cells.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"

#include <QtCore/QDebug>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

namespace ui {

namespace {
// enqueue drops cells beyond this number, so one identifier's queue cannot grow without end.
constexpr size_t kMaxQueuedPerIdentifier = 64;
const QColor kGroupedBackground(0xEF, 0xEF, 0xF4);

// Negative, NaN and infinite heights become 0, so the positions summed from them never decrease
// and can be searched by bisection.
double sane(double value) {
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

// The strip of index titles: each title a slot of the same height, the slots centred top to
// bottom; a press or a drag picks the title under the finger.
class SectionIndexView : public View {
public:
    static constexpr double kSlotHeight = 16;
    static constexpr double kMargin = 6;

    // Called with the position of a title in titles, once for each title the finger reaches.
    std::function<void(qsizetype)> picked;
    QStringList titles;
    QColor color;

    // Slots are 16 high until the strip gets too short: 26 titles in 300 points leave 288 between
    // the margins, about 11 each. The result is 0 when there are no titles or no room, and callers
    // check for that before dividing.
    double slotHeight() const {
        if (titles.isEmpty())
            return 0;
        return std::min(kSlotHeight, std::max(0.0, bounds().height() - 2 * kMargin) / double(titles.size()));
    }
    // Ten titles in 400 points take 160, so the first slot starts 120 below the top.
    double firstSlotTop() const {
        return bounds().top() + (bounds().height() - slotHeight() * double(titles.size())) / 2;
    }
    // A finger above or below the titles picks the first or last one. With the first slot at 120
    // and slots of 16, y = 150 gives 1.875, so title 1. Without slots the result is -1.
    qsizetype titleAt(double y) const {
        const double slot = slotHeight();
        if (slot <= 0)
            return -1;
        const auto index = qsizetype(std::floor((y - firstSlotTop()) / slot));
        return std::clamp<qsizetype>(index, 0, titles.size() - 1);
    }
    // The titles are laid out and drawn into an image once and the image drawn from then on, until
    // the titles, their colour, the strip's size or the device's pixel ratio change: the strip is
    // drawn again at every frame of a scroll.
    void drawRect(QPainter& painter, const QRectF& rect) override {
        View::drawRect(painter, rect);
        const double slot = slotHeight();
        if (slot <= 0)
            return;
        // A window's snapshot paints the widget into a picture of the screen's scale, which the
        // widget's own ratio does not say: the painter's transform does.
        const qreal ratio = std::max<qreal>(painter.device() ? painter.device()->devicePixelRatioF() : 1.0,
                                            std::abs(painter.deviceTransform().m11()));
        const QSizeF size = bounds().size();
        // The image is drawn again when anything that went into it differs, the pixel ratio
        // included.
        if (drawn_.isNull() || drawnTitles_ != titles || drawnColor_ != color || drawnSize_ != size ||
            drawn_.devicePixelRatio() != ratio) {
            // The image is sized in device pixels, so 400 points at ratio 2 make 800 rows. Setting
            // the ratio lets the drawing below go on in points.
            QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // A new QImage has undefined contents, so it is cleared before the titles go on it.
            image.fill(Qt::transparent);
            QPainter titlesPainter(&image);
            // The size follows the slot up to 11 points: a slot of 16 gives 11, one of 10 gives
            // 7.5.
            const Font font = Font::boldSystemFontOfSize(std::min(11.0, slot * 0.75));
            titlesPainter.setFont(font.qfont());
            titlesPainter.setPen(color);
            // The image starts at 0 while firstSlotTop counts from the bounds' origin.
            double top = firstSlotTop() - bounds().top();
            for (const QString& title : titles) {
                titlesPainter.drawText(QRectF(0, top, size.width(), slot), Qt::AlignCenter, title);
                top += slot;
            }
            // The painter has to finish before the image it paints on is moved away.
            titlesPainter.end();
            drawn_ = std::move(image);
            drawnTitles_ = titles;
            drawnColor_ = color;
            drawnSize_ = size;
        }
        painter.drawImage(bounds().topLeft(), drawn_);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        event->accept();
        tracking_ = true;
        // Forgetting the last title lets a new press pick the same one again.
        last_ = -1;
        pick(event->position().y() + bounds().top());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!tracking_) {
            event->ignore();
            return;
        }
        event->accept();
        pick(event->position().y() + bounds().top());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release is accepted only when the press was taken here.
        event->setAccepted(tracking_);
        tracking_ = false;
    }

private:
    // The cached picture and the titles, colour and size it was made from.
    QImage drawn_;
    QStringList drawnTitles_;
    QColor drawnColor_;
    QSizeF drawnSize_;

    // A drag within one title reports it once. last_ is set before the callback, so a nested pick
    // of the same title does nothing, and the strip is kept alive in case the callback lets go of
    // it.
    void pick(double y) {
        const qsizetype index = titleAt(y);
        if (index >= 0 && index != last_ && picked) {
            last_ = index;
            const std::shared_ptr<View> keep = sharedView();
            picked(index);
        }
    }
    bool tracking_ = false;
    qsizetype last_ = -1;
};
} // namespace

TableView::TableView(const QRectF& frame, TableViewStyle style)
    : ScrollView(frame)
    , style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? kGroupedBackground : QColor(Qt::white));
    setAccessibilityIdentifier(QStringLiteral("TableView"));
}

TableView::~TableView() = default;

// Nothing is asked of the new data source yet; the next layout or query rebuilds the model from
// it.
void TableView::setDataSource(const std::weak_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    modelValid_ = false;
    setNeedsLayout();
}

// The same object is also registered as the scroll delegate, so it hears of scrolling too.
void TableView::setDelegate(const std::weak_ptr<TableViewDelegate>& delegate) {
    delegate_ = delegate;
    setScrollDelegate(delegate);
    modelValid_ = false;
    setNeedsLayout();
}

void TableView::setRowHeight(double height) {
    rowHeight_ = sane(height);
    modelValid_ = false;
    setNeedsLayout();
}

// A positive estimate makes measuring lazy: rows start at this height, and the delegate is asked
// for one only when it comes into view or is scrolled to. Zero has each row measured when the
// model is built.
void TableView::setEstimatedRowHeight(double height) {
    estimatedRowHeight_ = sane(height);
    modelValid_ = false;
    setNeedsLayout();
}

// The value is stored unchecked because a negative one has a meaning: the style's default height
// applies. Zero asks for no header height.
void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    modelValid_ = false;
    setNeedsLayout();
}

// As for headers, a negative height selects the default computed in defaultFooterHeight.
void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    modelValid_ = false;
    setNeedsLayout();
}

void TableView::setSectionIndexMinimumDisplayRowCount(qsizetype count) {
    sectionIndexMinimumDisplayRowCount_ = count;
    placeSectionIndex();
}

// Reads the titles again without rebuilding the rows.
void TableView::reloadSectionIndexTitles() {
    auto dataSource = this->dataSource();
    sectionIndexTitles_ = dataSource ? dataSource->sectionIndexTitlesForTableView(*this) : QStringList();
    placeSectionIndex();
}

void TableView::setSectionIndexColor(const QColor& color) {
    sectionIndexColor_ = color;
    // The cast holds because sectionIndex_ is only ever created as a SectionIndexView, in
    // placeSectionIndex.
    if (auto* index = static_cast<SectionIndexView*>(sectionIndex_.get())) {
        index->color = color;
        index->update();
    }
}

void TableView::setSectionIndexBackgroundColor(const QColor& color) {
    sectionIndexBackgroundColor_ = color;
    if (sectionIndex_)
        sectionIndex_->setBackgroundColor(color);
}

// The strip is kept when it is hidden, so a hidden one is reported as none.
View* TableView::sectionIndexView() const {
    return sectionIndex_ && !sectionIndex_->isHidden() ? sectionIndex_.get() : nullptr;
}

void TableView::scrollToSectionIndexTitle(qsizetype index) {
    auto dataSource = this->dataSource();
    if (!dataSource || index < 0 || index >= sectionIndexTitles_.size())
        return;
    const qsizetype section =
        dataSource->sectionForSectionIndexTitle(*this, sectionIndexTitles_[index], index);
    // The model may be stale, so the section is checked against it only after it has been brought
    // up to date.
    ensureModel();
    if (section < 0 || section >= qsizetype(sections_.size()))
        return;
    // A section near the end cannot reach the top: with its top at 900 and a largest offset of
    // 700, the table stops at 700. The lower limit is the offset that shows the top inset.
    const double top = std::min(sections_[size_t(section)].top, maximumOffsetY());
    setContentOffset(QPointF(contentOffset().x(), std::max(top, -contentInset().top)), false);
}

// Called at the end of each tiling pass, so the strip follows the scroll and appears or goes as
// the number of rows crosses the minimum. Rows of all sections count together.
void TableView::placeSectionIndex() {
    qsizetype rows = 0;
    for (const Section& section : sections_)
        rows += qsizetype(section.rowHeights.size());
    const bool shown = !sectionIndexTitles_.isEmpty() && rows >= sectionIndexMinimumDisplayRowCount_;
    if (!shown) {
        if (sectionIndex_)
            sectionIndex_->setHidden(true);
        return;
    }
    if (!sectionIndex_) {
        auto index = std::make_shared<SectionIndexView>();
        index->setAccessibilityIdentifier(QStringLiteral("TableViewSectionIndex"));
        // The table owns the strip and the strip owns this callback, so a strong reference here
        // would be a cycle.
        std::weak_ptr<View> weak = weak_from_this();
        index->picked = [weak](qsizetype title) {
            if (auto self = std::static_pointer_cast<TableView>(weak.lock()))
                self->scrollToSectionIndexTitle(title);
        };
        index->setBackgroundColor(sectionIndexBackgroundColor_);
        sectionIndex_ = index;
    }
    auto* index = static_cast<SectionIndexView*>(sectionIndex_.get());
    index->titles = sectionIndexTitles_;
    index->color = sectionIndexColor_;
    index->setHidden(false);
    // The bounds move with the content offset, so a frame taken from them keeps the strip still on
    // screen.
    const QRectF visible = bounds();
    const bool rightToLeft =
        Application::sharedApplication().userInterfaceLayoutDirection() == LayoutDirection::RightToLeft;
    const double x = rightToLeft ? visible.left() : visible.right() - kSectionIndexWidth;
    index->setFrame(QRectF(x, visible.top(), kSectionIndexWidth, visible.height()));
    // The strip is raised only when it is not in front already, which spares a restack at each
    // scroll step.
    if (index->superview() != this)
        addSubview(sectionIndex_);
    else if (subviews().back().get() != index)
        bringSubviewToFront(index);
    index->update();
}

// Only cells on screen need this now; others get the style from layoutCell when they appear.
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    for (auto& [indexPath, cell] : visible_)
        layoutCell(*cell, indexPath);
}

void TableView::setSeparatorColor(const QColor& color) {
    separatorColor_ = color;
    for (auto& [indexPath, cell] : visible_)
        layoutCell(*cell, indexPath);
}

void TableView::setSeparatorInset(const EdgeInsets& insets) {
    separatorInset_ = insets;
    for (auto& [indexPath, cell] : visible_)
        layoutCell(*cell, indexPath);
}

// The header's height pushes every section down, so the positions have to be computed again.
void TableView::setTableHeaderView(const std::shared_ptr<View>& view) {
    if (tableHeaderView_)
        tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = view;
    if (view)
        addSubview(view);
    modelValid_ = false;
    setNeedsLayout();
}

// The footer counts towards the content height, so the model is rebuilt here too.
void TableView::setTableFooterView(const std::shared_ptr<View>& view) {
    if (tableFooterView_)
        tableFooterView_->removeFromSuperview();
    tableFooterView_ = view;
    if (view)
        addSubview(view);
    modelValid_ = false;
    setNeedsLayout();
}

// Index 0 puts the view behind the cells. It takes no part in the content height, so the model
// stays valid.
void TableView::setBackgroundView(const std::shared_ptr<View>& view) {
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

// ---------------------------------------------------------------- model

double TableView::defaultHeaderHeight(qsizetype section, const QString& title) const {
    // A height that was set wins even when it is 0; only a negative one falls through to the
    // defaults.
    if (sectionHeaderHeight_ >= 0)
        return sectionHeaderHeight_;
    // In the grouped style a titled header is 56 high in the first section and 44 in later ones,
    // an untitled one 35 and 18. Plain headers are 28, or 0 without a title.
    if (style_ == TableViewStyle::Grouped)
        return title.isEmpty() ? (section == 0 ? 35 : 18) : (section == 0 ? 56 : 44);
    return title.isEmpty() ? 0 : 28;
}

double TableView::defaultFooterHeight(qsizetype, const QString& title) const {
    if (sectionFooterHeight_ >= 0)
        return sectionFooterHeight_;
    // The title is wrapped to the table's width less 30 and 14 is added, so text 32 high gives a
    // footer of 46. This dependence on the width is why a width change invalidates the model.
    if (!title.isEmpty()) {
        TextStyle style;
        style.font = Font::systemFontOfSize(13);
        style.numberOfLines = 0;
        style.lineBreakMode = LineBreakMode::WordWrap;
        return TextRendering::boundingSize(title, style, QSizeF(std::max(1.0, bounds().width() - 30), 0))
                   .height() +
               14;
    }
    return style_ == TableViewStyle::Grouped ? 17 : 0;
}

void TableView::ensureModel() {
    if (!modelValid_)
        rebuildModel();
}

// The delegate's height comes first, then the table's row height. An unusable value becomes 0,
// which hides the row.
double TableView::askHeight(const IndexPath& indexPath) {
    auto delegate = this->delegate();
    std::optional<double> height =
        delegate ? delegate->heightForRowAtIndexPath(*this, indexPath) : std::nullopt;
    return sane(height.value_or(rowHeight_));
}

// Heights passed in known are placed by section and row of the new layout; entries that are
// missing or empty count as unknown.
void TableView::rebuildModel(const KnownHeights* known) {
    // Set before the data source and delegate are asked, so a query from them that reaches
    // ensureModel does not start another rebuild.
    modelValid_ = true;
    sections_.clear();
    auto dataSource = this->dataSource();
    auto delegate = this->delegate();
    const bool lazy = estimatedRowHeight_ > 0;
    // Without a data source the count is 0, so the loop below, which uses it unchecked, does not
    // run.
    const qsizetype count =
        dataSource ? std::max<qsizetype>(0, dataSource->numberOfSectionsInTableView(*this)) : 0;
    sections_.reserve(size_t(count));
    for (qsizetype s = 0; s < count; ++s) {
        Section section;
        section.headerTitle = dataSource->titleForHeaderInSection(*this, s);
        section.footerTitle = dataSource->titleForFooterInSection(*this, s);
        std::optional<double> header = delegate ? delegate->heightForHeaderInSection(*this, s) : std::nullopt;
        section.headerHeight = sane(header.value_or(defaultHeaderHeight(s, section.headerTitle)));
        const qsizetype rows = std::max<qsizetype>(0, dataSource->numberOfRowsInSection(*this, s));
        // The tops are only given room here; placeRows fills them in once all heights are known.
        section.rowTops.resize(size_t(rows));
        section.rowHeights.reserve(size_t(rows));
        section.rowAsked.reserve(size_t(rows));
        const auto* carried = known && size_t(s) < known->size() ? &(*known)[size_t(s)] : nullptr;
        for (qsizetype r = 0; r < rows; ++r) {
            std::optional<KnownHeight> k;
            if (carried && size_t(r) < carried->size())
                k = (*carried)[size_t(r)];
            // A measured height is always reused. An unmeasured one is good enough only in lazy
            // mode, where it places the row until it shows; otherwise the row is asked for again.
            if (k && (k->asked || lazy)) {
                section.rowHeights.push_back(k->height);
                section.rowAsked.push_back(k->asked);
            } else if (lazy) {
                section.rowHeights.push_back(estimatedRowHeight_);
                section.rowAsked.push_back(false);
            } else {
                section.rowHeights.push_back(askHeight(IndexPath{s, r}));
                section.rowAsked.push_back(true);
            }
        }
        std::optional<double> footer = delegate ? delegate->heightForFooterInSection(*this, s) : std::nullopt;
        section.footerHeight = sane(footer.value_or(defaultFooterHeight(s, section.footerTitle)));
        sections_.push_back(std::move(section));
    }
    sectionIndexTitles_ = dataSource ? dataSource->sectionIndexTitlesForTableView(*this) : QStringList();
    placeRows();
}

// Turns heights into positions without asking anyone. After a 50-point table header, a section
// with a 28-point header, two 44-point rows and no footer has its top at 50, rows at 78 and 122
// and a height of 116, so the next section starts at 166.
void TableView::placeRows() {
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    for (Section& section : sections_) {
        section.top = y;
        double rowY = y + section.headerHeight;
        for (size_t r = 0; r < section.rowHeights.size(); ++r) {
            section.rowTops[r] = rowY;
            rowY += section.rowHeights[r];
        }
        section.height = rowY + section.footerHeight - y;
        y += section.height;
    }
    if (tableFooterView_) {
        // The footer keeps its height and only moves and takes the table's width, so
        // subviewSizeDidChange has no reason to place the rows again.
        tableFooterView_->setFrame(QRectF(0, y, bounds().width(), tableFooterView_->frame().height()));
        y += tableFooterView_->frame().height();
    }
    setContentSize(QSizeF(bounds().width(), y));
}

// Replaces estimates by real heights for the rows in the viewport. Without an estimate all heights
// were asked for in rebuildModel and there is nothing to do.
void TableView::measureRowsInView() {
    if (estimatedRowHeight_ <= 0)
        return;
    // Each pass may move rows into or out of view; a few passes settle it.
    for (int pass = 0; pass < 8; ++pass) {
        const double top = bounds().top(), bottom = bounds().bottom();
        bool changed = false;
        for (size_t s = 0; s < sections_.size(); ++s) {
            Section& section = sections_[s];
            if (section.top + section.height <= top || section.top >= bottom)
                continue;
            const auto& tops = section.rowTops;
            // Finds the row that crosses the top edge: with tops 0, 44 and 88 and the edge at 50,
            // the first greater top is 88, so the search starts at row 1. An edge above the first
            // row starts at row 0.
            auto it = std::upper_bound(tops.begin(), tops.end(), top);
            size_t r = it == tops.begin() ? 0 : size_t(it - tops.begin()) - 1;
            for (; r < tops.size() && tops[r] < bottom; ++r) {
                if (section.rowAsked[r])
                    continue;
                const double height = askHeight(IndexPath{qsizetype(s), qsizetype(r)});
                section.rowAsked[r] = true;
                // Only a height that differs from the estimate moves other rows. Positions stay as
                // they were until placeRows runs after the pass.
                if (height != section.rowHeights[r]) {
                    section.rowHeights[r] = height;
                    changed = true;
                }
            }
        }
        if (!changed)
            return;
        placeRows();
    }
}

// The heights are marked as not asked for, so lazy mode uses them for placing but measures each
// row again when it shows.
TableView::KnownHeights TableView::heightsByPosition() const {
    KnownHeights known(sections_.size());
    for (size_t s = 0; s < sections_.size(); ++s) {
        known[s].reserve(sections_[s].rowHeights.size());
        for (double height : sections_[s].rowHeights)
            known[s].push_back(KnownHeight{height, false});
    }
    return known;
}

qsizetype TableView::numberOfSections() {
    ensureModel();
    return qsizetype(sections_.size());
}

// A section that does not exist has 0 rows.
qsizetype TableView::numberOfRowsInSection(qsizetype section) {
    ensureModel();
    if (section < 0 || section >= qsizetype(sections_.size()))
        return 0;
    return qsizetype(sections_[size_t(section)].rowHeights.size());
}

void TableView::reloadData() {
    // The swipe is closed while its cell can still be found; after discardAllCells the lookup
    // would fail and the button would stay on the queued cell.
    closeSwipe();
    discardAllCells();
    selected_.clear();
    highlighted_.reset();
    // Keeping the old heights as estimates holds the content height close to what it was, so the
    // scroll position does not jump to other rows.
    if (estimatedRowHeight_ > 0 && modelValid_) {
        // The rows may be others now: their old heights only place them until they show.
        const KnownHeights known = heightsByPosition();
        rebuildModel(&known);
    } else {
        rebuildModel();
    }
    tile();
}

// ---------------------------------------------------------------- geometry

QRectF TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
    ensureModel();
    // A path that does not exist gives a null rectangle, which callers use as the test for
    // existence. A row of height 0 is not null as long as the table has a width.
    if (indexPath.section < 0 || indexPath.section >= qsizetype(sections_.size()))
        return {};
    const Section& section = sections_[size_t(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= qsizetype(section.rowTops.size()))
        return {};
    return QRectF(0, section.rowTops[size_t(indexPath.row)], bounds().width(),
                  section.rowHeights[size_t(indexPath.row)]);
}

// Covers the header, the rows and the footer together.
QRectF TableView::rectForSection(qsizetype index) {
    ensureModel();
    if (index < 0 || index >= qsizetype(sections_.size()))
        return {};
    const Section& section = sections_[size_t(index)];
    return QRectF(0, section.top, bounds().width(), section.height);
}

QRectF TableView::rectForHeaderInSection(qsizetype index) {
    ensureModel();
    if (index < 0 || index >= qsizetype(sections_.size()))
        return {};
    const Section& section = sections_[size_t(index)];
    return QRectF(0, section.top, bounds().width(), section.headerHeight);
}

QRectF TableView::rectForFooterInSection(qsizetype index) {
    ensureModel();
    if (index < 0 || index >= qsizetype(sections_.size()))
        return {};
    const Section& section = sections_[size_t(index)];
    // The footer is measured back from the section's end.
    return QRectF(0, section.top + section.height - section.footerHeight, bounds().width(),
                  section.footerHeight);
}

// Only y matters, so a point beside the table still finds its row. Points in headers, in footers
// or outside all sections give none.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF& point) {
    ensureModel();
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (point.y() < section.top || point.y() >= section.top + section.height)
            continue;
        const auto& tops = section.rowTops;
        // The last row starting at or above the point.
        auto it = std::upper_bound(tops.begin(), tops.end(), point.y());
        // Rows of height 0 are stepped over. With tops 0, 44 and 88 and heights 44, 44 and 0, a
        // point at 90 in the footer skips row 2, finds that row 1 ends at 88 and gives none.
        while (it != tops.begin()) {
            --it;
            const size_t r = size_t(it - tops.begin());
            if (section.rowHeights[r] > 0) {
                if (point.y() < tops[r] + section.rowHeights[r])
                    return IndexPath{qsizetype(s), qsizetype(r)};
                break;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Only rows in the viewport have cells; any other path gives null, and callers then change just
// the table's own state.
TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second.get();
}

// Looks the cell up by address, so the answer is its present position even after updates have
// moved it.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (const auto& [indexPath, visibleCell] : visible_)
        if (visibleCell.get() == cell)
            return indexPath;
    return std::nullopt;
}

// The map is sorted by index path, so the cells come in the order of the rows.
std::vector<TableViewCell*> TableView::visibleCells() {
    std::vector<TableViewCell*> cells;
    for (const auto& [indexPath, cell] : visible_)
        cells.push_back(cell.get());
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    std::vector<IndexPath> paths;
    for (const auto& [indexPath, cell] : visible_)
        paths.push_back(indexPath);
    return paths;
}

View* TableView::headerViewForSection(qsizetype section) {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second.get();
}

View* TableView::footerViewForSection(qsizetype section) {
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- reuse

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    auto it = reuseQueue_.find(identifier);
    if (it == reuseQueue_.end() || it->second.empty())
        return nullptr;
    // The cell queued last is taken first. It leaves the queue before it is handed out, so it
    // cannot be given to two rows.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::registerCellFactory(const QString& identifier,
                                    std::function<std::shared_ptr<TableViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell>
TableView::dequeueReusableCellWithIdentifierForIndexPath(const QString& identifier, const IndexPath&) {
    // A queued cell is preferred; the factory runs only when there is none. With no factory, or an
    // empty one, the result is null. The index path plays no part.
    if (auto cell = dequeueReusableCellWithIdentifier(identifier))
        return cell;
    auto it = factories_.find(identifier);
    return it == factories_.end() || !it->second ? nullptr : it->second();
}

// Callers take the cell out of visible_ first, so a delegate that looks the row up during the
// callback no longer finds the cell.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath) {
    if (auto delegate = this->delegate())
        delegate->didEndDisplayingCell(*this, *cell, indexPath);
    cell->setHighlighted(false);
    if (cell->superview() == this)
        cell->removeFromSuperview();
    const QString identifier = cell->reuseIdentifier();
    // A cell without an identifier could not be asked for again, so it is not kept.
    if (!identifier.isEmpty()) {
        auto& queue = reuseQueue_[identifier];
        if (queue.size() < kMaxQueuedPerIdentifier)
            queue.push_back(cell);
    }
}

void TableView::discardAllCells() {
    // The map is emptied before the delegate hears of any cell, so a callback cannot meet a
    // half-cleared table. Clearing after the move gives the map a definite state.
    auto visible = std::move(visible_);
    visible_.clear();
    for (auto& [indexPath, cell] : visible)
        enqueue(cell, indexPath);
    // Header and footer views are not queued; they are dropped and made anew.
    for (auto& [section, view] : headers_)
        view->removeFromSuperview();
    for (auto& [section, view] : footers_)
        view->removeFromSuperview();
    headers_.clear();
    footers_.clear();
}

// ---------------------------------------------------------------- tiling

void TableView::layoutSubviews() {
    ensureModel();
    if (backgroundView_)
        backgroundView_->setFrame(bounds());
    tile();
}

// A change in height alone keeps the model, since no stored position depends on it.
void TableView::boundsSizeDidChange(const QSizeF& oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    if (oldSize.width() != bounds().width())
        modelValid_ = false; // footer titles wrap to the width
}

void TableView::subviewSizeDidChange(View& subview, const QSizeF& oldSize) {
    ScrollView::subviewSizeDidChange(subview, oldSize);
    // Only a new height moves the sections. Width changes, which tile() itself makes, stop here
    // and so cause no further layout.
    const bool headerOrFooter = &subview == tableHeaderView_.get() || &subview == tableFooterView_.get();
    if (!headerOrFooter || subview.frame().height() == oldSize.height())
        return;
    if (modelValid_)
        placeRows();
    setNeedsLayout();
}

// Scrolling tiles at once so that cells are there for the next frame. With an invalid model the
// pending layout does it instead.
void TableView::contentOffsetDidChange() {
    if (modelValid_)
        tile();
}

void TableView::setCellLayoutMarginsFollowReadableWidth(bool follow) {
    if (follow == cellLayoutMarginsFollowReadableWidth_)
        return;
    cellLayoutMarginsFollowReadableWidth_ = follow;
    setNeedsLayout();
}

double TableView::cellLayoutMargin() const {
    constexpr double kStandardMargin = 15;
    const double width = bounds().width();
    // The two cases meet without a jump: at the readable width plus 30 both give 15. A table 100
    // points wider than the readable width gets 50 on each side.
    if (!cellLayoutMarginsFollowReadableWidth_ || width <= kReadableContentWidth + 2 * kStandardMargin)
        return kStandardMargin;
    return (width - kReadableContentWidth) / 2;
}

// The path must exist in the present model, since it is used as an index unchecked. Also called
// for cells already on screen, to bring frame, separator and selection up to date.
void TableView::layoutCell(TableViewCell& cell, const IndexPath& indexPath) {
    const Section& section = sections_[size_t(indexPath.section)];
    const size_t r = size_t(indexPath.row);
    cell.setLayoutMargin(cellLayoutMargin());
    cell.setFrame(QRectF(0, section.rowTops[r], bounds().width(), section.rowHeights[r]));
    TableViewCell::SeparatorLook look;
    look.color = separatorColor_;
    const EdgeInsets cellInset = cell.separatorInset();
    // An inset of exactly 0, 15, 0, 0 is taken as the cell having no wish of its own, and the
    // table's left inset applies.
    look.bottomInset = cellInset == EdgeInsets{0, 15, 0, 0} ? separatorInset_.left : cellInset.left;
    if (separatorStyle_ == TableViewCellSeparatorStyle::None) {
        look.bottom = false;
    } else if (style_ == TableViewStyle::Grouped) {
        // Grouped sections have full-width lines above the first row and below the last.
        size_t first = 0;
        // Rows of height 0 are passed over, so the lines land on rows that show. With heights 0,
        // 44, 44 and 0, row 1 gets the line above and row 2 the full-width one below. When all
        // rows are hidden, last ends at 0 and the check below keeps last - 1 from wrapping.
        while (first < section.rowHeights.size() && section.rowHeights[first] <= 0)
            ++first;
        size_t last = section.rowHeights.size();
        while (last > 0 && section.rowHeights[last - 1] <= 0)
            --last;
        look.top = r == first;
        if (last > 0 && r == last - 1)
            look.bottomInset = 0;
    }
    cell.setSeparatorLook(look);
    // The selection lives in the table, so a reused cell gets the state of its new row here.
    cell.setSelected(selected_.count(indexPath) > 0);
    cell.layoutIfNeeded();
}

std::shared_ptr<View> TableView::makeSectionView(qsizetype section, bool footer) {
    auto delegate = this->delegate();
    // The delegate's view comes first; otherwise a title gives a standard view. With neither there
    // is no view, though the section may still reserve the height.
    std::shared_ptr<View> view = delegate ? (footer ? delegate->viewForFooterInSection(*this, section)
                                                    : delegate->viewForHeaderInSection(*this, section))
                                          : nullptr;
    if (view)
        return view;
    const Section& info = sections_[size_t(section)];
    const QString title = footer ? info.footerTitle : info.headerTitle;
    if (title.isEmpty())
        return nullptr;
    auto standard = std::make_shared<TableViewHeaderFooterView>(style_ == TableViewStyle::Grouped, footer);
    // Only headers of the grouped style are put in capitals.
    standard->textLabel()->setText(style_ == TableViewStyle::Grouped && !footer ? title.toUpper() : title);
    return standard;
}

void TableView::tile() {
    // Placing rows sets the content size, and callbacks may scroll, either of which can lead back
    // here; the flag stops a nested pass from changing the maps being walked.
    if (tiling_ || !modelValid_)
        return;
    tiling_ = true;
    // Measuring comes before the viewport is read and rows are chosen, because real heights can
    // move rows in or out of view.
    measureRowsInView();
    auto dataSource = this->dataSource();
    auto delegate = this->delegate();
    const QRectF visibleRect = bounds();
    const double top = visibleRect.top(), bottom = visibleRect.bottom();

    // Rows and section views that intersect the viewport.
    std::vector<IndexPath> needed;
    std::set<qsizetype> headerSections, footerSections;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        // A section that only touches an edge of the viewport does not count as visible, and the
        // same holds for its parts below.
        if (section.top + section.height <= top || section.top >= bottom)
            continue;
        if (section.headerHeight > 0 && section.top + section.headerHeight > top && section.top < bottom)
            headerSections.insert(qsizetype(s));
        const double footerTop = section.top + section.height - section.footerHeight;
        if (section.footerHeight > 0 && footerTop < bottom && footerTop + section.footerHeight > top)
            footerSections.insert(qsizetype(s));
        const auto& tops = section.rowTops;
        // The same search as in measureRowsInView: it starts at the row crossing the top edge
        // instead of walking the whole section. Rows of height 0 get no cell.
        auto it = std::upper_bound(tops.begin(), tops.end(), top);
        size_t r = it == tops.begin() ? 0 : size_t(it - tops.begin()) - 1;
        for (; r < tops.size() && tops[r] < bottom; ++r)
            if (section.rowHeights[r] > 0 && tops[r] + section.rowHeights[r] > top)
                needed.push_back(IndexPath{qsizetype(s), qsizetype(r)});
    }

    // Cells that left the viewport go back to the queue.
    std::set<IndexPath, IndexPathLess> neededSet(needed.begin(), needed.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (neededSet.count(it->first)) {
            ++it;
            continue;
        }
        // Cell and path are copied because erasing destroys the entry they are in.
        auto cell = it->second;
        const IndexPath indexPath = it->first;
        it = visible_.erase(it);
        // The cell is already out of visible_, so closeSwipe could not find it; its button is
        // hidden directly, before the cell is queued for another row.
        if (swiped_ == indexPath) {
            cell->hideDeleteConfirmation();
            swiped_.reset();
        }
        enqueue(cell, indexPath);
    }

    bool added = false;
    for (const IndexPath& indexPath : needed) {
        auto it = visible_.find(indexPath);
        // A cell that stays is only laid out again, as its position or height may have changed,
        // and the data source is not asked.
        if (it != visible_.end()) {
            layoutCell(*it->second, indexPath);
            continue;
        }
        std::shared_ptr<TableViewCell> cell =
            dataSource ? dataSource->cellForRowAtIndexPath(*this, indexPath) : nullptr;
        if (!cell) {
            qWarning() << "TableView: the data source gave no cell for row" << indexPath.row << "of section"
                       << indexPath.section;
            // A blank cell fills the gap, so the row has an entry and the data source is not asked
            // again at every scroll step.
            cell = std::make_shared<TableViewCell>();
        }
        // The data source may have changed the model while making the cell, so the path is checked
        // again before layoutCell uses it as an index.
        if (!sections_.empty() && size_t(indexPath.section) < sections_.size() &&
            indexPath.row < qsizetype(sections_[size_t(indexPath.section)].rowHeights.size())) {
            visible_[indexPath] = cell;
            std::weak_ptr<View> weak = weak_from_this();
            // The cell owns this closure, so it holds its own address rather than a strong
            // reference. The row is looked up at the tap, which gives the right path even after
            // rows were inserted above.
            cell->accessoryButtonTapped = [weak, cellPtr = cell.get()] {
                auto self = std::static_pointer_cast<TableView>(weak.lock());
                if (!self)
                    return;
                if (auto ip = self->indexPathForCell(cellPtr); ip && self->delegate())
                    self->delegate()->accessoryButtonTappedForRowWithIndexPath(*self, *ip);
            };
            if (cell->superview() != this)
                addSubview(cell);
            layoutCell(*cell, indexPath);
            // Told after layout, so the delegate sees the cell at its final frame and can still
            // alter it.
            if (delegate)
                delegate->willDisplayCell(*this, *cell, indexPath);
            added = true;
        }
    }

    // Section headers and footers.
    auto place = [&](std::map<qsizetype, std::shared_ptr<View>>& views, const std::set<qsizetype>& wanted,
                     bool footer) {
        // Views of sections that left the viewport are removed first; iteration goes on from the
        // iterator that erase returns.
        for (auto it = views.begin(); it != views.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            it = views.erase(it);
        }
        for (qsizetype s : wanted) {
            auto it = views.find(s);
            // A view already placed is reused, and the delegate is asked only for sections that
            // come into view.
            std::shared_ptr<View> view = it != views.end() ? it->second : makeSectionView(s, footer);
            if (!view)
                continue;
            views[s] = view;
            view->setFrame(footer ? rectForFooterInSection(s) : rectForHeaderInSection(s));
            // New cells are added on top of the existing views, so the section views are raised
            // again, but only after a pass that added cells.
            if (view->superview() != this)
                addSubview(view);
            else if (added)
                bringSubviewToFront(view.get());
            view->layoutIfNeeded();
        }
    };
    place(headers_, headerSections, false);
    place(footers_, footerSections, true);

    // These views follow the table's width and keep their own heights; the footer is set against
    // the end of the content.
    if (tableHeaderView_)
        tableHeaderView_->setFrame(QRectF(0, 0, bounds().width(), tableHeaderView_->frame().height()));
    if (tableFooterView_)
        tableFooterView_->setFrame(QRectF(0, contentSize().height() - tableFooterView_->frame().height(),
                                          bounds().width(), tableFooterView_->frame().height()));
    if (backgroundView_)
        backgroundView_->setFrame(bounds());
    // Last, so that the strip ends up above the cells and section views added in this pass.
    placeSectionIndex();
    tiling_ = false;
}

// ---------------------------------------------------------------- updates

void TableView::beginUpdates() {
    // Only the outermost call prepares a batch. The model has to be valid at this point because
    // applyBatch takes the old section and row counts from it.
    if (updateDepth_++ == 0) {
        ensureModel();
        batch_ = {};
    }
}

void TableView::endUpdates() {
    // An end without a begin is ignored, so the depth cannot fall below 0.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0) {
        // The batch is taken out before it is applied, so updates started from a callback collect
        // in a fresh one.
        Batch batch = std::move(batch_);
        batch_ = {};
        applyBatch(batch);
    }
}

// Either function may be empty. The completion runs before this call returns and is given true.
void TableView::performBatchUpdates(const std::function<void()>& updates,
                                    const std::function<void(bool)>& completion) {
    beginUpdates();
    if (updates)
        updates();
    endUpdates();
    if (completion)
        completion(true);
}

// On its own the call applies at once; inside an open batch it is only recorded, since the depth
// does not return to 0. The other edit calls work the same way. Inserted paths are positions after
// the update. The animation is not used.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    beginUpdates();
    batch_.insertedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

// Deleted paths are positions before the update, whatever else the batch inserts.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    beginUpdates();
    batch_.deletedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

// Paths are positions before the update. The rows keep their place but get new cells and heights.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    beginUpdates();
    batch_.reloadedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

// from is a position before the update and to one after it.
void TableView::moveRowAtIndexPath(const IndexPath& from, const IndexPath& to) {
    beginUpdates();
    batch_.movedRows.emplace_back(from, to);
    endUpdates();
}

// Section numbers are those after the update.
void TableView::insertSections(const std::set<qsizetype>& sections, TableViewRowAnimation) {
    beginUpdates();
    batch_.insertedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

// Section numbers are those before the update, as they are for reloadSections.
void TableView::deleteSections(const std::set<qsizetype>& sections, TableViewRowAnimation) {
    beginUpdates();
    batch_.deletedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

void TableView::reloadSections(const std::set<qsizetype>& sections, TableViewRowAnimation) {
    beginUpdates();
    batch_.reloadedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

void TableView::applyBatch(const Batch& batch) {
    closeSwipe();
    auto dataSource = this->dataSource();
    // sections_ still describes the table before the update, while the data source already answers
    // for the state after it. Everything below reconciles the two.
    const qsizetype oldCount = qsizetype(sections_.size());
    std::vector<qsizetype> oldRows;
    for (const Section& section : sections_)
        oldRows.push_back(qsizetype(section.rowHeights.size()));
    const qsizetype newCount =
        dataSource ? std::max<qsizetype>(0, dataSource->numberOfSectionsInTableView(*this)) : 0;

    QString problem;
    // Sections: the survivors, in order, take the new positions not inserted.
    std::vector<qsizetype> sectionMap(size_t(oldCount), -1);
    {
        std::vector<qsizetype> survivors;
        for (qsizetype s = 0; s < oldCount; ++s)
            if (!batch.deletedSections.count(s))
                survivors.push_back(s);
        for (qsizetype s : batch.deletedSections)
            if (s < 0 || s >= oldCount)
                problem = QStringLiteral("deleted section %1 does not exist").arg(s);
        for (qsizetype s : batch.insertedSections)
            if (s < 0 || s >= newCount)
                problem = QStringLiteral("inserted section %1 does not exist").arg(s);
        // With this balance every survivor finds a new position in the loop below.
        if (qsizetype(survivors.size()) + qsizetype(batch.insertedSections.size()) != newCount)
            problem = QStringLiteral("%1 sections before, %2 deleted, %3 inserted, but %4 after")
                          .arg(oldCount)
                          .arg(batch.deletedSections.size())
                          .arg(batch.insertedSections.size())
                          .arg(newCount);
        size_t next = 0;
        // With four sections, deleting 1 and inserting 2 leaves survivors 0, 2 and 3, which take
        // positions 0, 1 and 3; the map reads 0, -1, 1, 3.
        for (qsizetype n = 0; n < newCount && next < survivors.size(); ++n)
            if (!batch.insertedSections.count(n))
                sectionMap[size_t(survivors[next++])] = n;
    }
    // Rows of each surviving section; a moved row leaves its old place and takes its new one.
    // Where each old row of a surviving section goes (-1: nowhere), and the moved rows.
    std::vector<std::vector<qsizetype>> newRowOf(static_cast<size_t>(oldCount));
    std::map<IndexPath, IndexPath, IndexPathLess> movedTo;
    // A move is counted as a delete at its old place and an insert at its new one, so the row
    // arithmetic below covers it without a special case.
    std::set<IndexPath, IndexPathLess> removedRows = batch.deletedRows, addedRows = batch.insertedRows;
    for (const auto& [from, to] : batch.movedRows) {
        if (from.section < 0 || from.section >= oldCount || from.row < 0 ||
            from.row >= oldRows[size_t(from.section)])
            problem =
                QStringLiteral("moved row %1 of section %2 does not exist").arg(from.row).arg(from.section);
        // An insert that fails means the path is already taken by another move, delete or insert,
        // which leaves no single place for the row.
        if (!removedRows.insert(from).second || !addedRows.insert(to).second)
            problem = QStringLiteral("row %1 of section %2 moved twice").arg(from.row).arg(from.section);
    }
    KnownHeights known(size_t(std::max<qsizetype>(0, newCount)));
    for (qsizetype s = 0; s < oldCount && problem.isEmpty(); ++s) {
        const qsizetype n = sectionMap[size_t(s)];
        if (n < 0)
            continue;
        // A section with a new position means the count is above 0, and so there is a data source.
        const qsizetype newRows = std::max<qsizetype>(0, dataSource->numberOfRowsInSection(*this, n));
        known[size_t(n)].resize(size_t(newRows));
        newRowOf[size_t(s)].assign(size_t(oldRows[size_t(s)]), -1);
        // All rows of a reloaded section stay at -1 with unknown heights, so they get new cells
        // and are measured again. Their counts need not balance.
        if (batch.reloadedSections.count(s))
            continue;
        std::vector<qsizetype> survivors;
        qsizetype deleted = 0, inserted = 0;
        for (const IndexPath& ip : removedRows)
            if (ip.section == s) {
                if (ip.row < 0 || ip.row >= oldRows[size_t(s)])
                    problem =
                        QStringLiteral("deleted row %1 of section %2 does not exist").arg(ip.row).arg(s);
                ++deleted;
            }
        for (const IndexPath& ip : addedRows)
            if (ip.section == n) {
                if (ip.row < 0 || ip.row >= newRows)
                    problem =
                        QStringLiteral("inserted row %1 of section %2 does not exist").arg(ip.row).arg(n);
                ++inserted;
            }
        // Five rows with two deleted and one inserted must leave four. A move within the section
        // adds one to both sides and cancels out.
        if (oldRows[size_t(s)] - deleted + inserted != newRows)
            problem = QStringLiteral("section %1 had %2 rows, %3 deleted, %4 inserted, but has %5")
                          .arg(n)
                          .arg(oldRows[size_t(s)])
                          .arg(deleted)
                          .arg(inserted)
                          .arg(newRows);
        // The sets are ordered by row: walked once beside the rows.
        auto removed = removedRows.lower_bound(IndexPath{s, 0});
        survivors.reserve(size_t(oldRows[size_t(s)]));
        for (qsizetype r = 0; r < oldRows[size_t(s)]; ++r) {
            if (removed != removedRows.end() && removed->section == s && removed->row == r) {
                ++removed;
                continue;
            }
            survivors.push_back(r);
        }
        auto added = addedRows.lower_bound(IndexPath{n, 0});
        const bool anyReloaded = !batch.reloadedRows.empty();
        size_t next = 0;
        // New positions not taken by inserts go to the survivors in order. With five rows,
        // deleting row 1 and inserting at 0 gives 1, -1, 2, 3, 4.
        for (qsizetype m = 0; m < newRows && next < survivors.size(); ++m) {
            if (added != addedRows.end() && added->section == n && added->row == m) {
                ++added;
                continue;
            }
            // A reloaded row uses up its position, so the rows after it stay aligned, but it
            // remains at -1 and so gets a new cell.
            const qsizetype r = survivors[next++];
            if (!anyReloaded || !batch.reloadedRows.count(IndexPath{s, r}))
                newRowOf[size_t(s)][size_t(r)] = m;
        }
    }
    for (const auto& [from, to] : batch.movedRows) {
        if (!problem.isEmpty())
            break;
        const qsizetype n = from.section < oldCount ? sectionMap[size_t(from.section)] : -1;
        // Rows of deleted or reloaded sections, and reloaded rows, come anew.
        if (n < 0 || batch.reloadedSections.count(from.section) || batch.reloadedRows.count(from) ||
            to.section < 0 || to.section >= newCount || batch.insertedSections.count(to.section) ||
            to.row < 0 || to.row >= qsizetype(known[size_t(to.section)].size()))
            continue;
        // Moved rows were counted as removed and have -1 in newRowOf, so this map is the only
        // record of where they went.
        movedTo[from] = to;
    }
    // Gives the new path of an old row, or none when it was deleted or reloaded and its cell
    // cannot be kept. Moves are looked up first.
    auto mapped = [&](const IndexPath& old) -> std::optional<IndexPath> {
        if (auto it = movedTo.find(old); it != movedTo.end())
            return it->second;
        if (old.section < 0 || old.section >= oldCount || sectionMap[size_t(old.section)] < 0)
            return std::nullopt;
        const auto& rows = newRowOf[size_t(old.section)];
        if (old.row < 0 || size_t(old.row) >= rows.size() || rows[size_t(old.row)] < 0)
            return std::nullopt;
        return IndexPath{sectionMap[size_t(old.section)], rows[size_t(old.row)]};
    };
    // Rows that stay or move keep their heights; those on screen are asked again.
    auto carry = [&](const IndexPath& from, const IndexPath& to, bool asked) {
        if (size_t(to.section) < known.size() && size_t(to.row) < known[size_t(to.section)].size()) {
            const Section& old = sections_[size_t(from.section)];
            known[size_t(to.section)][size_t(to.row)] =
                KnownHeight{old.rowHeights[size_t(from.row)], asked && old.rowAsked[size_t(from.row)]};
        }
    };
    if (problem.isEmpty()) {
        for (qsizetype s = 0; s < oldCount; ++s) {
            const auto& rows = newRowOf[size_t(s)];
            for (size_t r = 0; r < rows.size(); ++r)
                if (rows[r] >= 0)
                    carry(IndexPath{s, qsizetype(r)}, IndexPath{sectionMap[size_t(s)], rows[r]}, true);
        }
        for (const auto& [from, to] : movedTo)
            carry(from, to, true);
        // This pass comes last because it overwrites the entries made above: rows on screen are
        // marked as not asked for, so their heights are fetched again while rows off screen keep
        // theirs.
        for (const auto& [from, cell] : visible_)
            if (auto to = mapped(from))
                carry(from, *to, false);
    }

    // Cells and selection cannot be matched to rows here, so both are dropped and all is read
    // afresh.
    if (!problem.isEmpty()) {
        qWarning().noquote()
            << QStringLiteral("TableView: invalid update (%1); reloading all rows").arg(problem);
        discardAllCells();
        selected_.clear();
        highlighted_.reset();
        rebuildModel();
        tile();
        return;
    }

    std::map<IndexPath, std::shared_ptr<TableViewCell>, IndexPathLess> kept;
    auto visible = std::move(visible_);
    visible_.clear();
    // A surviving cell keeps its object under its new path, so tile() just moves it and does not
    // ask the data source for another.
    for (auto& [indexPath, cell] : visible) {
        if (auto to = mapped(indexPath))
            kept[*to] = cell;
        else
            enqueue(cell, indexPath);
    }
    visible_ = std::move(kept);
    std::set<IndexPath, IndexPathLess> selected;
    for (const IndexPath& indexPath : selected_)
        if (auto to = mapped(indexPath))
            selected.insert(*to);
    selected_ = std::move(selected);
    highlighted_.reset();
    // These views are keyed by old section numbers and may carry old titles, so tile() makes them
    // again.
    for (auto& [section, view] : headers_)
        view->removeFromSuperview();
    for (auto& [section, view] : footers_)
        view->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    // The rebuild uses the new paths that visible_ and selected_ already hold, so all three agree
    // by the time tile() runs.
    rebuildModel(&known);
    tile();
}

// ---------------------------------------------------------------- selection and scrolling

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    // When several rows are selected, this is the first of them in table order.
    if (selected_.empty())
        return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {selected_.begin(), selected_.end()};
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
    // The loop walks a copy because deselecting erases from selected_.
    for (const IndexPath& old : std::set<IndexPath, IndexPathLess>(selected_))
        if (!indexPath || !(old == *indexPath))
            deselectRowAtIndexPath(old, animated);
    // With no path the call just clears the selection, and a path that does not exist has the same
    // effect. The delegate is not told of selections made from code.
    if (!indexPath || rectForRowAtIndexPath(*indexPath).isNull())
        return;
    selected_.insert(*indexPath);
    if (TableViewCell* cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

// The table's state changes even when the row has no cell on screen.
void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    selected_.erase(indexPath);
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
    ensureModel();
    if (estimatedRowHeight_ > 0 && indexPath.section >= 0 &&
        indexPath.section < qsizetype(sections_.size()) && indexPath.row >= 0 &&
        indexPath.row < qsizetype(sections_[size_t(indexPath.section)].rowAsked.size())) {
        Section& section = sections_[size_t(indexPath.section)];
        // In lazy mode the target may still have its estimated height, which would misplace the
        // Middle and Bottom positions, so it is measured first.
        if (!section.rowAsked[size_t(indexPath.row)]) {
            section.rowHeights[size_t(indexPath.row)] = askHeight(indexPath);
            section.rowAsked[size_t(indexPath.row)] = true;
            placeRows();
        }
    }
    const QRectF rect = rectForRowAtIndexPath(indexPath);
    if (rect.isNull())
        return;
    const double height = bounds().height();
    double y = contentOffset().y();
    // For a row from 880 to 924 in a 600-point view, Top gives 880, Middle 602 and Bottom 324.
    switch (position) {
    case TableViewScrollPosition::Top:
        y = rect.top();
        break;
    case TableViewScrollPosition::Middle:
        y = rect.center().y() - height / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = rect.bottom() - height;
        break;
    case TableViewScrollPosition::None:
        // None scrolls as little as possible: a row wholly in view leaves the offset alone,
        // otherwise the nearer edge is brought in. A row taller than the view that starts below
        // the offset is aligned at its bottom.
        if (rect.top() < y)
            y = rect.top();
        else if (rect.bottom() > y + height)
            y = rect.bottom() - height;
        break;
    }
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

// ---------------------------------------------------------------- touches

void TableView::setHighlightedRow(const std::optional<IndexPath>& indexPath) {
    // At most one row is highlighted, so the old one is cleared first. Either row may be off
    // screen and have no cell.
    if (highlighted_)
        if (TableViewCell* cell = cellForRowAtIndexPath(*highlighted_))
            cell->setHighlighted(false);
    highlighted_ = indexPath;
    if (highlighted_)
        if (TableViewCell* cell = cellForRowAtIndexPath(*highlighted_))
            cell->setHighlighted(true);
}

void TableView::touchBegan(const QPointF& point) {
    // While a delete button is open the tap will just close it, so no row lights up.
    if (swiped_ || !allowsSelection_)
        return;
    auto indexPath = indexPathForRowAtPoint(point);
    if (!indexPath)
        return;
    auto delegate = this->delegate();
    if (delegate && !delegate->shouldHighlightRowAtIndexPath(*this, *indexPath))
        return;
    setHighlightedRow(indexPath);
}

void TableView::touchCancelled() {
    setHighlightedRow(std::nullopt);
}

void TableView::touchEndedAsTap(const QPointF& point) {
    setHighlightedRow(std::nullopt);
    if (swiped_) {
        // A tap anywhere closes an open delete button and does nothing else.
        closeSwipe();
        return;
    }
    if (!allowsSelection_)
        return;
    auto indexPath = indexPathForRowAtPoint(point);
    if (!indexPath)
        return;
    // Any of the delegate calls below may release the table; this keeps it alive to the end.
    const std::shared_ptr<View> keep = sharedView();
    auto delegate = this->delegate();
    if (delegate && !delegate->shouldHighlightRowAtIndexPath(*this, *indexPath))
        return;
    // The delegate may answer with another row, which is then selected instead, or with none,
    // which leaves the selection as it is.
    std::optional<IndexPath> target =
        delegate ? delegate->willSelectRowAtIndexPath(*this, *indexPath) : indexPath;
    if (!target || rectForRowAtIndexPath(*target).isNull())
        return;
    for (const IndexPath& old : std::set<IndexPath, IndexPathLess>(selected_)) {
        // A target that is already selected is not deselected first, but didSelectRowAtIndexPath
        // is still sent for it.
        if (old == *target)
            continue;
        deselectRowAtIndexPath(old, false);
        if (delegate)
            delegate->didDeselectRowAtIndexPath(*this, old);
    }
    // State and cell are updated before the delegate is told, so it sees the new selection and may
    // deselect the row at once.
    selected_.insert(*target);
    if (TableViewCell* cell = cellForRowAtIndexPath(*target))
        cell->setSelected(true);
    if (delegate)
        delegate->didSelectRowAtIndexPath(*this, *target);
}

// Returns whether the table takes the swipe. Starting on another row, or on none, first closes the
// button that is open.
bool TableView::swipeBegan(const QPointF& point) {
    auto indexPath = indexPathForRowAtPoint(point);
    if (swiped_ && (!indexPath || !(*indexPath == *swiped_)))
        closeSwipe();
    if (!indexPath)
        return false;
    auto dataSource = this->dataSource();
    auto delegate = this->delegate();
    if (!dataSource || !dataSource->canEditRowAtIndexPath(*this, *indexPath))
        return false;
    // Without a delegate the data source's consent is enough; with one, only the Delete style
    // allows the swipe.
    if (delegate &&
        delegate->editingStyleForRowAtIndexPath(*this, *indexPath) != TableViewCellEditingStyle::Delete)
        return false;
    swiping_ = indexPath;
    // A row whose button is already open was announced before, so it is not announced again.
    if (!swiped_ && delegate)
        delegate->willBeginEditingRowAtIndexPath(*this, *indexPath);
    return true;
}

void TableView::swipeMoved(double dx) {
    if (!swiping_)
        return;
    // An open row starts from -82, so dragging it back by 30 puts it at -52. The limit of 0 keeps
    // it from moving past its resting place.
    if (TableViewCell* cell = cellForRowAtIndexPath(*swiping_))
        cell->setSwipeOffset(std::min(0.0, dx + (swiped_ ? -82.0 : 0.0)));
}

void TableView::swipeEnded(double dx) {
    if (!swiping_)
        return;
    const IndexPath indexPath = *swiping_;
    swiping_.reset();
    const double offset = dx + (swiped_ ? -82.0 : 0.0);
    // A closed row dragged to -50 opens. An open row dragged back by 30 is at -52 and stays open;
    // by 50 it is at -32 and closes.
    if (offset < -40) {
        showDeleteConfirmationForRowAtIndexPath(indexPath);
    } else {
        // closeSwipe acts only on swiped_, so the row is entered there even if its button never
        // opened. The delegate then gets the end that matches the begin sent in swipeBegan.
        swiped_ = indexPath;
        closeSwipe();
    }
}

// No path closes the open button. A row without a cell on screen is passed over, since there is
// nothing to show the button on.
void TableView::showDeleteConfirmationForRowAtIndexPath(const std::optional<IndexPath>& indexPath) {
    if (!indexPath) {
        closeSwipe();
        return;
    }
    if (swiped_ && !(*swiped_ == *indexPath))
        closeSwipe();
    TableViewCell* cell = cellForRowAtIndexPath(*indexPath);
    if (!cell)
        return;
    auto delegate = this->delegate();
    const QString title = delegate
                              ? delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, *indexPath)
                              : QStringLiteral("Delete");
    swiped_ = indexPath;
    std::weak_ptr<View> weak = weak_from_this();
    cell->showDeleteConfirmation(title, [weak] {
        auto self = std::static_pointer_cast<TableView>(weak.lock());
        if (!self || !self->swiped_)
            return;
        // The row is read at the tap and copied, because closeSwipe resets swiped_. Closing comes
        // before the commit, so the data source is free to delete the row from there.
        const IndexPath target = *self->swiped_;
        self->closeSwipe();
        if (auto dataSource = self->dataSource())
            dataSource->commitEditingStyle(*self, TableViewCellEditingStyle::Delete, target);
    });
}

void TableView::closeSwipe() {
    if (!swiped_)
        return;
    const IndexPath indexPath = *swiped_;
    // Reset before the cell and delegate are called, so a nested closeSwipe returns at once and
    // the end of editing is sent once.
    swiped_.reset();
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath))
        cell->hideDeleteConfirmation();
    if (auto delegate = this->delegate())
        delegate->didEndEditingRowAtIndexPath(*this, indexPath);
}

} // namespace ui
