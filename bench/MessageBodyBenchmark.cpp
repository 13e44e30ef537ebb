// A 1 MB mail body from cleaning to a painted page, beside the same HTML set into a page as it is.
// Both pages have scripts off and the same view size; a pass ends when the page reports its load
// finished and the view has been drawn once (QWidget::grab). The ratio (cleaned / as is) is
// printed after the run, never asserted: at most about 1.3 is the aim.
#include "BenchmarkSupport.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/webengine/WebEngineView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

namespace {

// A newsletter-like body of about 1 MB: a style sheet, nested tables, formatted paragraphs, links,
// pictures named by cid: (nothing is fetched), and a sprinkling of what the cleaner removes.
const QString& oneMegabyteBody() {
    static const QString html = []() -> QString {
        QString body =
            QStringLiteral("<html><head><style>body { background: #f4f4f4; font-family: sans-serif } .card { "
                           "border: 1px solid "
                           "#ddd; padding: 8px } td.price { color: #060; font-weight: bold }</style></head>"
                           "<body bgcolor=\"#f4f4f4\"><table width=\"100%\" cellpadding=\"4\">");
        int row = 0;
        while (body.size() < 1'000'000) {
            body +=
                QStringLiteral(
                    "<tr><td class=\"card\" style=\"background-color: #fff\" onclick=\"track(%1)\">"
                    "<img src=\"cid:pic%1@example\" width=\"48\" height=\"48\" alt=\"Item %1\">"
                    "<h3>Offer number %1</h3><p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing "
                    "elit, sed do <i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua. "
                    "<a href=\"https://shop.example.test/item/%1?utm=mail\">See the offer</a></p>"
                    "<script>trackView(%1)</script></td><td class=\"price\">%2.99</td></tr>")
                    .arg(row)
                    .arg(row % 100);
            ++row;
        }
        return body + QStringLiteral("</table></body></html>");
    }();
    return html;
}

class Page {
public:
    Page() {
        view_.resize(800, 1000);
        view_.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        view_.show();
    }
    // Loads `html` and waits for the load to finish and one drawing of the view.
    void show(const QString& html) {
        QEventLoop loop;
        const auto connection = QObject::connect(view_.page(), &QWebEnginePage::loadFinished, &loop,
                                                 [&loop](bool) { loop.quit(); });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        view_.setHtml(html);
        loop.exec();
        QObject::disconnect(connection);
        (void)view_.grab();
    }

private:
    QWebEngineView view_;
};

// The page both benchmarks draw into, made and destroyed by main beside the application object.
Page* sharedPage = nullptr;

Page& page() {
    return *sharedPage;
}

void BM_CleanedBodyToPaintedPage(benchmark::State& state) {
    page().show(QStringLiteral("<p>warm</p>"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto body = messagebody::HtmlSanitizer::sanitize(oneMegabyteBody());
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
        page().show(oneMegabyteBody());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_BodyAsIsToPaintedPage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CleaningAlone(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(messagebody::HtmlSanitizer::sanitize(oneMegabyteBody()));
    state.SetBytesProcessed(int64_t(state.iterations()) * oneMegabyteBody().toUtf8().size());
}
BENCHMARK(BM_CleaningAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::WebEngineView::prepareProcess();
    QApplication app(argc, argv);
    auto shown = std::make_unique<Page>();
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
            oneMegabyteBody().toUtf8().size() / 1e6, cleaned, asIs, cleaned / asIs);
    return 0;
}
