#include "platform/ui/KeyViewLoop.h"

#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <map>

namespace ui {

namespace {

// One place of the loop: a text field, or a table view whose fields all come there.
struct Stop {
    std::shared_ptr<View> view;
    QRectF rect; // in the window's coordinates
};

bool takesPart(const View& view) {
    return !view.isHidden() && view.alpha() > 0 && view.isUserInteractionEnabled();
}

void collect(View& view, std::vector<Stop>& stops) {
    for (const auto& subview : view.subviews()) {
        if (!takesPart(*subview))
            continue;
        const bool table = dynamic_cast<TableView*>(subview.get()) != nullptr;
        auto* field = dynamic_cast<TextField*>(subview.get());
        if (table || field) {
            if (table || field->isEnabled())
                stops.push_back({subview, subview->convertRectToView(subview->bounds(), nullptr)});
            continue;
        }
        collect(*subview, stops);
    }
}

// Top to bottom; within a line (middles inside the first one's height), leading to trailing.
std::vector<Stop> stopsIn(View& view) {
    std::vector<Stop> stops;
    collect(view, stops);
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.rect.center().y() < b.rect.center().y(); });
    const bool rtl = Application::sharedApplication().isRightToLeft();
    for (auto line = stops.begin(); line != stops.end();) {
        const double bottom = line->rect.bottom();
        auto end = std::find_if(line + 1, stops.end(),
                                [&](const Stop& stop) { return stop.rect.center().y() > bottom; });
        std::stable_sort(line, end, [rtl](const Stop& a, const Stop& b) {
            return rtl ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
        });
        line = end;
    }
    return stops;
}

std::vector<std::shared_ptr<TextField>> fieldsIn(View& view) {
    std::vector<std::shared_ptr<TextField>> fields;
    for (const Stop& stop : stopsIn(view))
        if (auto field = std::dynamic_pointer_cast<TextField>(stop.view))
            fields.push_back(field);
    return fields;
}

// The parts of a table in order: its header view, its rows, its footer view.
struct Segment {
    enum class Kind { Header, Row, Footer } kind;
    IndexPath indexPath;
};

std::vector<Segment> segmentsOf(TableView& table) {
    std::vector<Segment> segments{{Segment::Kind::Header, {}}};
    for (qsizetype section = 0; section < table.numberOfSections(); ++section)
        for (qsizetype row = 0; row < table.numberOfRowsInSection(section); ++row)
            segments.push_back({Segment::Kind::Row, IndexPath{section, row}});
    segments.push_back({Segment::Kind::Footer, {}});
    return segments;
}

// Where the view lies in the table: the segment of its cell, header or footer.
std::optional<qsizetype> segmentOf(TableView& table, const std::vector<Segment>& segments, const View& view) {
    for (const View* v = &view; v && v != &table; v = v->superview()) {
        if (v == table.tableHeaderView().get())
            return 0;
        if (v == table.tableFooterView().get())
            return qsizetype(segments.size()) - 1;
        if (const auto* cell = dynamic_cast<const TableViewCell*>(v); cell && cell->superview() == &table) {
            const std::optional<IndexPath> indexPath = table.indexPathForCell(cell);
            if (!indexPath)
                return std::nullopt;
            const auto it = std::find_if(segments.begin(), segments.end(), [&](const Segment& segment) {
                return segment.kind == Segment::Kind::Row &&
                       segment.indexPath.section == indexPath->section &&
                       segment.indexPath.row == indexPath->row;
            });
            return it == segments.end() ? std::nullopt : std::optional<qsizetype>(it - segments.begin());
        }
    }
    return std::nullopt;
}

class Walk {
public:
    explicit Walk(bool forward)
        : forward_(forward) {}

    // Offers the keyboard to the field (scrolled into sight first); whether it took it.
    bool take(const std::shared_ptr<TextField>& field) {
        if (!field->window() || !field->isEnabled())
            return false;
        if (auto* scroll = field->firstSuperviewOfKind<ScrollView>()) {
            scroll->scrollRectToVisible(field->convertRectToView(field->bounds(), scroll), false);
            scroll->layoutIfNeeded();
            if (!field->window())
                return false;
        }
        if (!field->becomeFirstResponder())
            return false;
        taken_ = field;
        return true;
    }

    // Offers the keyboard to the fields of the table's segments from `first` to `last` in the
    // walk's direction: in `first` only those after `after`, in `last` only those up to `upTo`.
    bool walkTable(TableView& table, const std::vector<Segment>& segments, qsizetype first, qsizetype last,
                   const View* after, const View* upTo) {
        const qsizetype step = forward_ ? 1 : -1;
        const auto count = qsizetype(segments.size());
        for (qsizetype i = first; i >= 0 && i < count; i += step) {
            auto fields = fieldsOf(table, segments[size_t(i)]);
            if (!forward_)
                std::reverse(fields.begin(), fields.end());
            auto begin = fields.begin();
            auto end = fields.end();
            if (i == first && after) {
                const auto it = std::find_if(begin, end, [&](const auto& f) { return f.get() == after; });
                if (it != end)
                    begin = it + 1;
            }
            if (i == last && upTo) {
                const auto it = std::find_if(begin, end, [&](const auto& f) { return f.get() == upTo; });
                if (it != end)
                    end = it + 1;
            }
            for (auto it = begin; it != end; ++it)
                if (take(*it))
                    return true;
            if (i == last)
                break;
        }
        return false;
    }

    // Tables scrolled in the search go back to their offsets unless the field taken is in them.
    void restoreOffsets() {
        for (const auto& [table, saved] : scrolled_) {
            if (taken_ && taken_->isDescendantOfView(table))
                continue;
            static_cast<TableView*>(table)->setContentOffset(saved.second);
        }
    }

private:
    std::vector<std::shared_ptr<TextField>> fieldsOf(TableView& table, const Segment& segment) {
        View* container = nullptr;
        switch (segment.kind) {
        case Segment::Kind::Header:
            container = table.tableHeaderView().get();
            break;
        case Segment::Kind::Footer:
            container = table.tableFooterView().get();
            break;
        case Segment::Kind::Row: {
            const IndexPath& indexPath = segment.indexPath;
            if (indexPath.section >= table.numberOfSections() ||
                indexPath.row >= table.numberOfRowsInSection(indexPath.section))
                return {};
            container = table.cellForRowAtIndexPath(indexPath);
            if (!container) {
                // Out of sight: scrolled in to make its cell.
                scrolled_.try_emplace(&table, table.sharedView(), table.contentOffset());
                table.scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
                table.layoutIfNeeded();
                container = table.cellForRowAtIndexPath(indexPath);
            }
            break;
        }
        }
        if (!container || !takesPart(*container))
            return {};
        return fieldsIn(*container);
    }

    bool forward_;
    std::shared_ptr<TextField> taken_;
    std::map<View*, std::pair<std::shared_ptr<View>, QPointF>> scrolled_;
};

// The field's place in the loop: its stop, and its segment when that stop is a table.
struct Anchor {
    qsizetype stop = -1;
    std::optional<qsizetype> segment;
};

std::optional<Anchor> anchorOf(const TextField& field, const std::vector<Stop>& stops) {
    for (qsizetype i = 0; i < qsizetype(stops.size()); ++i) {
        View* view = stops[size_t(i)].view.get();
        if (view == &field)
            return Anchor{i, std::nullopt};
        if (auto* table = dynamic_cast<TableView*>(view); table && field.isDescendantOfView(table))
            return Anchor{i, segmentOf(*table, segmentsOf(*table), field)};
    }
    return std::nullopt;
}

} // namespace

bool moveKeyboardFocus(TextField& current, bool forward) {
    const auto field = std::static_pointer_cast<TextField>(current.sharedView());
    Window* window = field->window();
    if (!window)
        return false;
    const std::shared_ptr<View> keepWindow = window->sharedView();
    // The part of the window the field is in.
    View* part = field.get();
    while (part->superview() && part->superview() != window)
        part = part->superview();
    const std::shared_ptr<View> scope = part->superview() ? part->sharedView() : keepWindow;

    // Taken before the field resigns: ending its editing may change the rows, even take it away.
    const std::optional<Anchor> before = anchorOf(*field, stopsIn(*scope));
    if (field->isFirstResponder() && !field->resignFirstResponder())
        return true; // its delegate keeps the keyboard there
    if (scope->window() != window)
        return true;
    scope->layoutIfNeeded();

    const std::vector<Stop> stops = stopsIn(*scope);
    const auto count = qsizetype(stops.size());
    std::optional<Anchor> anchor = anchorOf(*field, stops);
    const bool present = anchor.has_value();
    if (!present && before && count > 0)
        anchor = Anchor{std::min(before->stop, count - 1), before->segment};
    Walk walk(forward);
    if (!anchor) {
        if (field->window())
            walk.take(field);
        return true;
    }
    const qsizetype step = forward ? 1 : -1;
    bool taken = false;
    for (qsizetype k = 0; k <= count && !taken; ++k) {
        const qsizetype i = ((anchor->stop + step * k) % count + count) % count;
        const Stop& stop = stops[size_t(i)];
        auto* table = dynamic_cast<TableView*>(stop.view.get());
        if (!table) {
            const auto stopField = std::static_pointer_cast<TextField>(stop.view);
            const bool isAnchor = k == 0 || k == count;
            // The field itself comes last; a field gone from the loop left its place to the next.
            if (!isAnchor || (k == 0 && !present) || (k == count && present))
                taken = walk.take(stopField);
            continue;
        }
        const std::vector<Segment> segments = segmentsOf(*table);
        const qsizetype start = forward ? 0 : qsizetype(segments.size()) - 1;
        const qsizetype end = forward ? qsizetype(segments.size()) - 1 : 0;
        const bool anchorTable = k == 0 || k == count;
        if (!anchorTable || !anchor->segment) {
            if (k < count || !anchorTable)
                taken = walk.walkTable(*table, segments, start, end, nullptr, nullptr);
            continue;
        }
        const qsizetype segment = std::clamp<qsizetype>(*anchor->segment, 0, qsizetype(segments.size()) - 1);
        if (k == 0) {
            // After the field (or, when it is gone, after its row) to the table's end.
            if (present)
                taken = walk.walkTable(*table, segments, segment, end, field.get(), nullptr);
            else if (segment != end)
                taken = walk.walkTable(*table, segments, segment + step, end, nullptr, nullptr);
        } else {
            // Round again: from the table's start up to the field.
            taken =
                walk.walkTable(*table, segments, start, segment, nullptr, present ? field.get() : nullptr);
        }
    }
    if (!taken && present && field->window())
        walk.take(field);
    walk.restoreOffsets();
    return true;
}

} // namespace ui
