// A 1 MB mail body from cleaning to a painted page, beside the same HTML set into a page as it is.
// Both pages have scripts off and the same view size; a pass ends when the page reports its load
// finished and the view has been drawn once (QWidget::grab). The ratio (cleaned / as is) is
// printed after the run, never asserted: at most about 1.3 is the aim.
#include "BenchmarkSupport.h"
#include "MailBodies.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/webengine/WebEngineView.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

namespace {

// The page both benchmarks draw into, made and destroyed by main beside the application object.
benchsupport::BarePage* sharedPage = nullptr;

benchsupport::BarePage& page() {
    return *sharedPage;
}

void BM_CleanedBodyToPaintedPage(benchmark::State& state) {
    page().show(QStringLiteral("<p>warm</p>"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto body = messagebody::HtmlSanitizer::sanitize(benchsupport::oneMegabyteBody());
        page().show(QStringLiteral("<html><body>") + (body ? body->innerHtml : QString()) +
                    QStringLiteral("</body></html>"));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_CleanedBodyToPaintedPage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BodyAsIsToPaintedPage(benchmark::State& state) {
    page().show(QStringLiteral("<p>warm</p>"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page().show(benchsupport::oneMegabyteBody());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_BodyAsIsToPaintedPage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CleaningAlone(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(messagebody::HtmlSanitizer::sanitize(benchsupport::oneMegabyteBody()));
    state.SetBytesProcessed(int64_t(state.iterations()) * benchsupport::oneMegabyteBody().toUtf8().size());
}
BENCHMARK(BM_CleaningAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::WebEngineView::prepareProcess();
    QApplication app(argc, argv);
    auto shown = std::make_unique<benchsupport::BarePage>(QSize(800, 1000));
    sharedPage = shown.get();
    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    sharedPage = nullptr;
    shown.reset();
    const double cleaned = perIteration["BM_CleanedBodyToPaintedPage/iterations:5/manual_time"];
    const double asIs = perIteration["BM_BodyAsIsToPaintedPage/iterations:5/manual_time"];
    if (cleaned > 0 && asIs > 0)
        std::printf(
            "\nA %.2f MB body to a painted page: cleaned %.1f ms, as it is %.1f ms, ratio %.2f (aim: at "
            "most 1.3)\n",
            benchsupport::oneMegabyteBody().toUtf8().size() / 1e6, cleaned, asIs, cleaned / asIs);
    return 0;
}
