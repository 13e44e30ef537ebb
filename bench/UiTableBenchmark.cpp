// Tables of 10,000 rows against Qt's own item views showing the same texts, in the same run; the
// ratios are reported, not asserted.
// - Scrolling a plain table from top to bottom, one screen per frame: layout plus paint per frame,
//   against a QListView.
// - Rows of two heights (every third row twice as high, the height going with the row's kind) with
//   an estimated row height: loading, scrolling to the bottom a screen per frame, then 200 rows
//   inserted at the top one update at a time with a frame drawn after each; against a bare
//   QTableView whose rows are given the same heights.
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStringListModel>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <benchmark/benchmark.h>
#include <optional>

namespace {

constexpr int kRows = 10000;

// The table reads the row count and each cell's text from the live list, so whoever changes texts
// after the first layout must report the change to the table before it lays out again.
class Rows : public ui::TableViewController {
public:
    QStringList texts;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return texts.size(); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& ip) override {
        // The identifier asked for here must match the one given to new cells below, or no cell
        // would be found for reuse.
        auto cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell)
            cell =
                std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, QStringLiteral("row"));
        // Set for reused cells as well as new ones, since a reused cell can still carry the text
        // of the row it showed before.
        cell->textLabel()->setText(texts[ip.row]);
        return cell;
    }
};

QStringList texts() {
    QStringList list;
    for (int i = 0; i < kRows; ++i)
        list << QStringLiteral("Message %1 from the server list").arg(i);
    return list;
}

// Milliseconds per frame of scrolling the table view from top to bottom.
double tableFrameMs(int& frames) {
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    auto screen = std::make_shared<Rows>();
    screen->texts = texts();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    QImage image(375, 667, QImage::Format_ARGB32_Premultiplied);
    ui::TableView* table = screen->tableView();
    QElapsedTimer timer;
    // The clock starts after the first layout, so loading the rows stays out of the per-frame
    // figure.
    timer.start();
    frames = 0;
    // One view height per step: with a maximum offset of 2000 the frames are drawn at 0, 667 and
    // 1334.
    for (double y = 0; y <= table->maximumOffsetY(); y += 667) {
        table->setContentOffset(QPointF(0, y));
        window->layoutIfNeeded();
        QPainter painter(&image);
        window->render(&painter);
        ++frames;
    }
    // Nanoseconds to milliseconds, then per frame: 3,000,000,000 ns over 500 frames gives 6 ms.
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

double listViewFrameMs(int& frames) {
    // Declared before the view, so it is destroyed after it; setModel takes no ownership.
    QStringListModel model(texts());
    QListView view;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(375, 667);
    view.show();
    QImage image(375, 667, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    frames = 0;
    QScrollBar* bar = view.verticalScrollBar();
    // The step is the bar's own page, because its units are the view's choice and need not be
    // pixels. The lower bound of 1 keeps the loop moving if the page step is 0.
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        QPainter painter(&image);
        view.render(&painter);
        ++frames;
    }
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

constexpr int kInserts = 200;

// Every third row is a meeting request, shown on two lines: its height goes with its kind.
QStringList mixedTexts() {
    // Rows 0, 3, 6 and so on up to 9999 are meeting requests, 3,334 in all; arg fills in the
    // number for whichever pattern was picked.
    QStringList list;
    for (int i = 0; i < kRows; ++i)
        list << (i % 3 == 0 ? QStringLiteral("Meeting request %1")
                            : QStringLiteral("Message %1 from the server list"))
                    .arg(i);
    return list;
}

// Both sides take their heights from here. The mixed list comes to 3,334 x 88 + 6,666 x 44 =
// 586,696 high, and an inserted "New message" row is 44.
double heightOfRow(const QString& text) {
    return text.startsWith(u"Meeting") ? 88 : 44;
}

class VariableRows : public Rows {
public:
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
        // Counts calls, not distinct rows, so asking twice about one row adds two.
        ++heightAsks;
        return heightOfRow(texts[ip.row]);
    }
    long heightAsks = 0;
};

// Results of one side's run. heightAsks stays 0 for the QTableView, which is handed its heights
// and never asks for them.
struct Phases {
    double loadAndScrollMs = 0;
    double insertsMs = 0;
    long heightAsks = 0;
};

// The clock starts before the texts and the window are made, so the first phase includes building
// them; the QTableView run does the same.
Phases tableVariableMs() {
    Phases phases;
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    auto screen = std::make_shared<VariableRows>();
    screen->texts = mixedTexts();
    // Set before the first layout. With each row at this estimate the content would be 440,000
    // high, well short of the real total, so the scroll loop reads the maximum offset afresh on
    // each pass.
    screen->tableView()->setEstimatedRowHeight(44);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    QImage image(375, 667, QImage::Format_ARGB32_Premultiplied);
    ui::TableView* table = screen->tableView();
    for (double y = 0; y <= table->maximumOffsetY(); y += 667) {
        table->setContentOffset(QPointF(0, y));
        window->layoutIfNeeded();
        QPainter painter(&image);
        window->render(&painter);
    }
    phases.loadAndScrollMs = double(timer.nsecsElapsed()) / 1e6;
    table->setContentOffset(QPointF());
    timer.restart();
    for (int i = 0; i < kInserts; ++i) {
        // The list grows first, so that the row count already includes the new row when the table
        // is told of it. Index 0 is the row's place after the insertion.
        screen->texts.prepend(QStringLiteral("New message %1").arg(i));
        table->insertRowsAtIndexPaths({ui::IndexPath{0, 0}}, ui::TableViewRowAnimation::Top);
        window->layoutIfNeeded();
        QPainter painter(&image);
        window->render(&painter);
    }
    phases.insertsMs = double(timer.nsecsElapsed()) / 1e6;
    // Read at the end, so it covers loading, scrolling and the inserts together.
    phases.heightAsks = screen->heightAsks;
    return phases;
}

class TextsModel : public QAbstractTableModel {
public:
    QStringList texts;
    int rowCount(const QModelIndex& parent) const override {
        // A valid parent is a cell, and cells of a flat table have no children.
        return parent.isValid() ? 0 : int(texts.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(texts[index.row()]) : QVariant();
    }
    void prepend(const QString& text) {
        // The view must hear of the insertion before the list changes and again after it; 0, 0
        // means a single row that becomes the first.
        beginInsertRows({}, 0, 0);
        texts.prepend(text);
        endInsertRows();
    }
};

Phases tableViewVariableMs() {
    Phases phases;
    QElapsedTimer timer;
    timer.start();
    TextsModel model;
    model.texts = mixedTexts();
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.horizontalHeader()->setStretchLastSection(true);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each of the 10,000 heights is set up front, inside the timed loading phase.
    for (int r = 0; r < model.texts.size(); ++r)
        view.verticalHeader()->resizeSection(r, int(heightOfRow(model.texts[r])));
    view.resize(375, 667);
    view.show();
    QImage image(375, 667, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    // Makes the bar count pixels instead of rows, so a page step covers the same distance whatever
    // mix of heights is on screen.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        QPainter painter(&image);
        view.render(&painter);
    }
    phases.loadAndScrollMs = double(timer.nsecsElapsed()) / 1e6;
    bar->setValue(0);
    timer.restart();
    for (int i = 0; i < kInserts; ++i) {
        const QString text = QStringLiteral("New message %1").arg(i);
        model.prepend(text);
        // Has to follow the prepend: only then is section 0 the new row rather than the one that
        // was first before.
        view.verticalHeader()->resizeSection(0, int(heightOfRow(text)));
        QPainter painter(&image);
        view.render(&painter);
    }
    phases.insertsMs = double(timer.nsecsElapsed()) / 1e6;
    return phases;
}

void BM_TableVariableHeightsAndInsertsAgainstQTableView(benchmark::State& state) {
    Phases table, reference;
    for (auto _ : state) {
        table = tableVariableMs();
        reference = tableViewVariableMs();
    }
    state.counters["table_load_scroll_ms"] = table.loadAndScrollMs;
    state.counters["qtableview_load_scroll_ms"] = reference.loadAndScrollMs;
    // Above 1 means our table took longer: 300 ms against 200 ms gives 1.5. A 0 stands for a
    // missing reference time.
    state.counters["ratio_load_scroll"] =
        reference.loadAndScrollMs > 0 ? table.loadAndScrollMs / reference.loadAndScrollMs : 0;
    state.counters["table_inserts_ms"] = table.insertsMs;
    state.counters["qtableview_inserts_ms"] = reference.insertsMs;
    state.counters["ratio_inserts"] = reference.insertsMs > 0 ? table.insertsMs / reference.insertsMs : 0;
    state.counters["table_height_asks"] = double(table.heightAsks);
}
// A single iteration runs both sides in turn, so the time printed for the benchmark is their sum;
// the counters hold the separate figures.
BENCHMARK(BM_TableVariableHeightsAndInsertsAgainstQTableView)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TableScroll10000RowsAgainstQListView(benchmark::State& state) {
    double table = 0, list = 0;
    int tableFrames = 0, listFrames = 0;
    for (auto _ : state) {
        table = tableFrameMs(tableFrames);
        list = listViewFrameMs(listFrames);
    }
    state.counters["table_ms_per_frame"] = table;
    state.counters["qlistview_ms_per_frame"] = list;
    state.counters["ratio_table_to_qlistview"] = list > 0 ? table / list : 0;
    state.counters["table_frames"] = tableFrames;
}
BENCHMARK(BM_TableScroll10000RowsAgainstQListView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin while being constructed. A
    // platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before the benchmarks run and alive until they end, as widgets need it; it also
    // takes Qt's own arguments out of argv before the benchmark library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
