// The newsletter body (about 1 MB showing 2,200 pictures) from cleaning to the first frame whose
// drawing shows its text, beside a bare QWebEngineView showing the same cleaned page. Ours: the body
// cleaned (HtmlSanitizer) and shown as outside content (WebEngineView::loadOutsideContent: the
// envelope with its policy, the request rules, the parts served through the cid: scheme from a part
// source that reads each picture's file). The reference (benchsupport::ReferencePage): the same
// envelope with the same cleaned body, made once before the timing, shown by a bare view of a profile
// of its own whose scheme handlers serve the page from memory and the pictures from the same files.
// Both views are 800 x 1000, made anew for each pass and shown in turn; a frame runs what the event
// loop has pending and draws the view (QWidget::grab). The ratio of the medians (ours / reference)
// is printed after the run, never asserted: at most 1.3 is the aim.
//
// Until now the reference was the body as it came (its 2,203 scripts and click handlers, its pictures
// not found) set into a bare view, both sides timed to the load's end; that reference is still run
// and printed beside, with the cleaned body set the same way.
#include "BenchmarkSupport.h"
#include "MailBodies.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/OutsideContent.h"
#include "platform/webengine/WebEngineView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPasses = 5;
constexpr QSize kPage(800, 1000);

// The pictures' files, written once into a folder of their own.
class PictureFiles {
public:
    PictureFiles() {
        for (int p = 0; p < benchsupport::newsletterPictureCount(); ++p) {
            const QString path = folder_.filePath(u"pic%1.png"_qs.arg(p));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(benchsupport::newsletterPicture(p)) < 0) {
                std::fprintf(stderr, "a picture could not be written\n");
                std::exit(1);
            }
            files_.insert(benchsupport::newsletterContentId(p), path);
        }
    }
    const QHash<QString, QString>& files() const { return files_; }

private:
    QTemporaryDir folder_;
    QHash<QString, QString> files_;
};

// The message's parts as a page asks for them: each picture's file read when asked for, its size
// known at once.
class FileParts : public ui::MessagePartSource {
public:
    explicit FileParts(const QHash<QString, QString>& files)
        : files_(files) {}
    std::optional<ui::MessagePart> partForContentId(const QString& contentId) override {
        QFile file(files_.value(contentId));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        ui::MessagePart part{"image/png", std::make_unique<ui::PartStream>(), file.size()};
        part.content->append(file.readAll());
        part.content->finish();
        return part;
    }

private:
    const QHash<QString, QString>& files_;
};

// Ours: a window with a controller whose view holds a new outside-content view for each pass.
class OurPage {
public:
    explicit OurPage(const QHash<QString, QString>& files)
        : files_(files)
        , window_(std::make_shared<ui::Window>(QRectF(QPointF(), QSizeF(kPage))))
        , root_(std::make_shared<ui::ViewController>()) {
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
    }
    benchsupport::FrameRecord show(const QString& body) {
        QElapsedTimer timer;
        timer.start();
        const auto cleaned = messagebody::HtmlSanitizer::sanitize(body);
        auto web = std::make_shared<ui::WebEngineView>(QRectF(QPointF(), QSizeF(kPage)));
        root_->view()->addSubview(web);
        window_->layoutIfNeeded();
        ui::OutsideContent content;
        content.html = cleaned ? cleaned->innerHtml : QString();
        content.messageKey = u"newsletter"_qs;
        content.parts = std::make_shared<FileParts>(files_);
        web->loadOutsideContent(std::move(content));
        benchsupport::FrameRecord record =
            benchsupport::runFrames(*web->engineView(), timer, 0, [this] { window_->layoutIfNeeded(); });
        web->removeFromSuperview();
        web.reset();
        benchsupport::settle();
        return record;
    }

private:
    const QHash<QString, QString>& files_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
};

std::vector<benchsupport::FrameRecord> ourPasses, referencePasses;
OurPage* sharedOurs = nullptr;
benchsupport::ReferencePage* sharedReference = nullptr;
benchsupport::BarePage* sharedBarePage = nullptr;
QByteArray* sharedCleanedPage = nullptr;

// The passes in turn, ours then the reference's; the medians are compared.
void BM_CleanedBodyToFirstTextFrameInTurn(benchmark::State& state) {
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            ourPasses.push_back(sharedOurs->show(benchsupport::oneMegabyteBody()));
            QElapsedTimer timer;
            timer.start();
            referencePasses.push_back(sharedReference->show(*sharedCleanedPage, timer, 0));
        }
    }
    const auto first = [](const benchsupport::FrameRecord& r) { return r.firstTextMs; };
    state.counters["ours_first_text_ms"] = medianOf(ourPasses, first);
    state.counters["bare_view_first_text_ms"] = medianOf(referencePasses, first);
}
BENCHMARK(BM_CleanedBodyToFirstTextFrameInTurn)->Iterations(1)->Unit(benchmark::kMillisecond);

// The comparison until now: the cleaned body and the body as it came, each set into a bare view,
// to the load's end.
void BM_CleanedBodyToPaintedPage(benchmark::State& state) {
    sharedBarePage->show(QStringLiteral("<p>warm</p>"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto body = messagebody::HtmlSanitizer::sanitize(benchsupport::oneMegabyteBody());
        sharedBarePage->show(QStringLiteral("<html><body>") + (body ? body->innerHtml : QString()) +
                             QStringLiteral("</body></html>"));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_CleanedBodyToPaintedPage)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BodyAsIsToPaintedPage(benchmark::State& state) {
    sharedBarePage->show(QStringLiteral("<p>warm</p>"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sharedBarePage->show(benchsupport::oneMegabyteBody());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_BodyAsIsToPaintedPage)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    ui::WebEngineView::prepareProcess();
    QApplication app(argc, argv);
    PictureFiles pictures;
    const auto cleaned = messagebody::HtmlSanitizer::sanitize(benchsupport::oneMegabyteBody());
    if (!cleaned) {
        std::fprintf(stderr, "the body could not be cleaned\n");
        return 1;
    }
    // The page as our view makes it (no insets, no head of its own).
    const QString insets = QStringLiteral("<style>html { overflow-anchor: none !important; padding-top: %1px "
                                          "!important; padding-bottom: %2px !important; }</style>")
                               .arg(0.0, 0, 'f', 2)
                               .arg(0.0, 0, 'f', 2);
    QByteArray cleanedPage = ui::outsideContentEnvelope(cleaned->innerHtml, false, insets).toUtf8();
    auto ours = std::make_unique<OurPage>(pictures.files());
    auto reference = std::make_unique<benchsupport::ReferencePage>(kPage, pictures.files());
    auto bare = std::make_unique<benchsupport::BarePage>(kPage);
    sharedOurs = ours.get();
    sharedReference = reference.get();
    sharedBarePage = bare.get();
    sharedCleanedPage = &cleanedPage;
    // A first showing of each warms the engine; what each showed first is saved when
    // $VESQUOR_BENCH_SCREENS names a folder.
    {
        const benchsupport::FrameRecord warmOurs = sharedOurs->show(benchsupport::oneMegabyteBody());
        QElapsedTimer timer;
        timer.start();
        const benchsupport::FrameRecord warmReference = sharedReference->show(cleanedPage, timer, 0);
        if (const QString folder = qEnvironmentVariable("VESQUOR_BENCH_SCREENS"); !folder.isEmpty()) {
            warmOurs.firstText.save(folder + u"/message_body_first_text.png"_qs);
            warmReference.firstText.save(folder + u"/message_body_reference_first_text.png"_qs);
        }
    }
    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    const int referencePictures = sharedReference->picturesServed() / int(referencePasses.size() + 1);
    sharedOurs = nullptr;
    sharedReference = nullptr;
    sharedBarePage = nullptr;
    sharedCleanedPage = nullptr;
    bare.reset();
    reference.reset();
    ours.reset();
    const auto first = [](const benchsupport::FrameRecord& r) { return r.firstTextMs; };
    const auto loaded = [](const benchsupport::FrameRecord& r) { return r.loadedMs; };
    const double oursFirst = medianOf(ourPasses, first);
    const double referenceFirst = medianOf(referencePasses, first);
    if (oursFirst > 0 && referenceFirst > 0)
        std::printf(
            "\nThe newsletter (%.2f MB, %d pictures; the bare view was served %d a pass) from cleaning to "
            "the "
            "first frame showing its text: cleaned and shown as outside content %.1f ms, the same cleaned "
            "page in a bare view %.1f ms, ratio %.2f (aim: at most 1.3); to the load's end %.1f ms and "
            "%.1f ms\n",
            benchsupport::oneMegabyteBody().toUtf8().size() / 1e6, benchsupport::newsletterPictureCount(),
            referencePictures, oursFirst, referenceFirst, oursFirst / referenceFirst,
            medianOf(ourPasses, loaded), medianOf(referencePasses, loaded));
    const double cleanedBare = perIteration["BM_CleanedBodyToPaintedPage/iterations:5/manual_time"];
    const double asIs = perIteration["BM_BodyAsIsToPaintedPage/iterations:5/manual_time"];
    if (cleanedBare > 0 && asIs > 0)
        std::printf("The comparison until now, to the load's end in a bare view: cleaned %.1f ms, as it came "
                    "%.1f ms, "
                    "ratio %.2f\n",
                    cleanedBare, asIs, cleanedBare / asIs);
    return 0;
}
