// Scrolling a plain table of 10,000 rows from top to bottom, one screen per frame: the time of
// layout plus paint per frame, against a QListView showing the same texts. Reported, not asserted.
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStringListModel>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;

class Rows : public ui::TableViewController {
public:
    QStringList texts;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return texts.size(); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell)
            cell =
                std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, QStringLiteral("row"));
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
    timer.start();
    frames = 0;
    for (double y = 0; y <= table->maximumOffsetY(); y += 667) {
        table->setContentOffset(QPointF(0, y));
        window->layoutIfNeeded();
        QPainter painter(&image);
        window->render(&painter);
        ++frames;
    }
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

double listViewFrameMs(int& frames) {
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
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        QPainter painter(&image);
        view.render(&painter);
        ++frames;
    }
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
