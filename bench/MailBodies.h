// What the benchmarks that show a mail body share: the newsletter body of about 1 MB with its
// pictures, the frames a shown page is measured by, and the references they measure against: a bare
// QWebEngineView with scripts off that loads HTML as it is (the reference until now), and a bare
// QWebEngineView of a profile of its own that shows the cleaned page and serves its pictures through
// scheme handlers of the same kind as ours.
#pragma once

#include "BenchmarkSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>
#include <QtWebEngineWidgets/QWebEngineView>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace benchsupport {

// A newsletter-like body of about 1 MB: a style sheet, nested tables, formatted paragraphs, links,
// a picture per offer named by cid: (the message's own parts: newsletterContentId), and what the
// cleaner removes (a script and a click handler per offer).
inline const QString& oneMegabyteBody() {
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

// How many pictures the body shows (one per offer), and the content id of each.
inline int newsletterPictureCount() {
    static const int count = int(oneMegabyteBody().count(QStringLiteral("src=\"cid:")));
    return count;
}

inline QString newsletterContentId(int picture) {
    return QStringLiteral("pic%1@example").arg(picture);
}

// The project's own artwork (the PNG files of resources/images, sorted by name), read once; the
// newsletter's pictures are these in turn. Ends the process when there are none.
inline const std::vector<QByteArray>& artwork() {
    static const std::vector<QByteArray> pictures = [] {
        std::vector<QByteArray> found;
        const QDir folder(QStringLiteral(VESQUOR_ARTWORK_DIR));
        for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                found.push_back(file.readAll());
        }
        if (found.empty()) {
            std::fprintf(stderr, "no artwork in %s\n", VESQUOR_ARTWORK_DIR);
            std::exit(1);
        }
        return found;
    }();
    return pictures;
}

inline const QByteArray& newsletterPicture(int picture) {
    return artwork()[size_t(picture) % artwork().size()];
}

// Runs what a page's end left queued (deferred deletions, the engine's tasks), between two passes.
inline void settle() {
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// What a shown page's frames were: each frame runs the event loop until it is due, then draws the
// view (QWidget::grab), as a shown window does between two paints (runFrames).
struct FrameRecord {
    // From the start to the end of the first frame whose image shows the body's text; -1: none did.
    double firstTextMs = -1;
    // From the start to the end of the first frame after the page's load finished (every picture in).
    double loadedMs = -1;
    // The frames from the start until that one.
    std::vector<double> frameMs;
    // How many of them came before the first that showed the text (all: none did).
    size_t framesBeforeText = 0;
    // What the frames spent until the first text, in all: running the event loop between the
    // drawings (waiting for the next frame included), and laying out and drawing.
    double eventsBeforeTextMs = 0;
    double drawingBeforeTextMs = 0;
    // The first frame that showed the text.
    QImage firstText;
    // The frames while the pictures load: after the first that showed the text, to the load's end.
    std::vector<double> loadingFrames() const {
        return std::vector<double>(
            frameMs.begin() + std::ptrdiff_t(std::min(frameMs.size(), framesBeforeText + 1)), frameMs.end());
    }
    double longestLoadingFrameMs() const {
        const std::vector<double> frames = loadingFrames();
        return frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    }
    double medianLoadingFrameMs() const {
        std::vector<double> frames = loadingFrames();
        std::sort(frames.begin(), frames.end());
        return frames.empty() ? 0 : frames[frames.size() / 2];
    }
};

// The median over passes of one figure of each pass.
inline double medianOf(const std::vector<FrameRecord>& passes, double (*value)(const FrameRecord&)) {
    std::vector<double> values;
    for (const auto& pass : passes)
        values.push_back(value(pass));
    return median(values);
}

// Whether the image shows text below `top` (pixels): more than a few dark pixels there (the page's
// background and the pictures' are light, its text black).
inline bool showsText(const QImage& image, int top) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = std::max(0, top); y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) < 3 * 80 && ++dark > 40)
                return true;
    }
    return false;
}

// Runs frames of `view` from `timer`'s start until the first frame after `page` finished its load
// (at most 60 s: the process ends then), at the pace of a display of 60 Hz: between two frames the
// event loop runs what comes until the next frame is due (a frame that ends late puts the next one
// after it), then `beforeDraw` (the window's layout of our screen) and the view's drawing. A frame's
// time is from the end of the one before to its own end: about 16.7 ms, more when the main thread
// was busy past the frame's time. `textTop`: where the page's text may start in the view's image.
inline FrameRecord runFrames(QWebEngineView& view, const QElapsedTimer& timer, int textTop,
                             const std::function<void()>& beforeDraw = {}) {
    constexpr double kFrameMs = 1000.0 / 60;
    FrameRecord record;
    record.framesBeforeText = std::numeric_limits<size_t>::max();
    bool finished = false;
    const auto connection =
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&finished](bool) { finished = true; });
    double last = double(timer.nsecsElapsed()) / 1e6;
    double due = last + kFrameMs;
    QEventLoop loop;
    QTimer frame;
    frame.setSingleShot(true);
    frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (true) {
        const bool loadedBefore = finished;
        const double wait = due - double(timer.nsecsElapsed()) / 1e6;
        if (wait > 0) {
            frame.start(int(std::ceil(wait)));
            loop.exec();
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const double events = double(timer.nsecsElapsed()) / 1e6;
        if (beforeDraw)
            beforeDraw();
        const QImage image = view.grab().toImage();
        const double now = double(timer.nsecsElapsed()) / 1e6;
        record.frameMs.push_back(now - last);
        if (record.firstTextMs < 0) {
            record.eventsBeforeTextMs += events - last;
            record.drawingBeforeTextMs += now - events;
        }
        last = now;
        while (due <= now)
            due += kFrameMs;
        if (record.firstTextMs < 0 && showsText(image, textTop)) {
            record.firstTextMs = now;
            record.firstText = image;
            record.framesBeforeText = record.frameMs.size() - 1;
        }
        if (loadedBefore) {
            record.loadedMs = now;
            break;
        }
        if (now > 60000) {
            std::fprintf(stderr, "the page did not load\n");
            std::exit(1);
        }
    }
    QObject::disconnect(connection);
    return record;
}

class BarePage {
public:
    explicit BarePage(const QSize& size) {
        view_.resize(size);
        view_.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        view_.show();
    }
    // Loads `html` and waits for the load to finish and one drawing of the view.
    void show(const QString& html) {
        QEventLoop loop;
        const auto connection = QObject::connect(view_.page(), &QWebEnginePage::loadFinished, &loop,
                                                 [&loop](bool) { loop.quit(); });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        view_.setHtml(html);
        loop.exec();
        QObject::disconnect(connection);
        (void)view_.grab();
    }

private:
    QWebEngineView view_;
};

// The fair reference: a bare QWebEngineView (scripts off) of an off-the-record profile of its own,
// which serves the page from memory and the message's pictures from their files through scheme
// handlers of the same kind as the application's (QWebEngineUrlSchemeHandler, for the same schemes:
// "vesquor-content:" for the document, "cid:" for the parts, each answered with a device the engine
// reads). No request interceptor, no policy of its own beyond the page's, no bridge, no riders. Each
// showing makes a new view and page, as the message screen makes its own.
class ReferencePage {
public:
    // `pictures`: the file of each content id.
    ReferencePage(const QSize& size, QHash<QString, QString> pictures)
        : size_(size)
        , profile_(new QWebEngineProfile)
        , document_(new DocumentHandler(profile_.get()))
        , parts_(new PartHandler(std::move(pictures), profile_.get())) {
        profile_->installUrlSchemeHandler("vesquor-content", document_);
        profile_->installUrlSchemeHandler("cid", parts_);
    }
    ~ReferencePage() { dropView(); }
    // Makes a view, shows `document` in it and runs its frames (runFrames) from `timer`'s start.
    FrameRecord show(const QByteArray& document, const QElapsedTimer& timer, int textTop) {
        view_ = std::make_unique<QWebEngineView>();
        auto* page = new QWebEnginePage(profile_.get(), view_.get());
        page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        view_->setPage(page);
        view_->resize(size_);
        view_->show();
        const QString url = QStringLiteral("vesquor-content://r%1/body.html").arg(++loads_);
        document_->document = document;
        view_->load(QUrl(url));
        FrameRecord record = runFrames(*view_, timer, textTop);
        // Its end is not timed (the message screen's end is not either).
        dropView();
        return record;
    }
    // The pictures served so far.
    int picturesServed() const { return parts_->served; }

private:
    // The last showing's view, with its page before the profile goes.
    void dropView() {
        if (!view_)
            return;
        delete view_->page();
        view_.reset();
        settle();
    }

    class DocumentHandler : public QWebEngineUrlSchemeHandler {
    public:
        using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
        void requestStarted(QWebEngineUrlRequestJob* job) override {
            auto* buffer = new QBuffer(job);
            buffer->setData(document);
            buffer->open(QIODevice::ReadOnly);
            job->reply("text/html", buffer);
        }
        QByteArray document;
    };
    class PartHandler : public QWebEngineUrlSchemeHandler {
    public:
        PartHandler(QHash<QString, QString> pictures, QObject* parent)
            : QWebEngineUrlSchemeHandler(parent)
            , pictures_(std::move(pictures)) {}
        void requestStarted(QWebEngineUrlRequestJob* job) override {
            QString id = QUrl::fromPercentEncoding(job->requestUrl().toString().mid(4).toUtf8());
            if (id.startsWith(u'<') && id.endsWith(u'>'))
                id = id.mid(1, id.size() - 2);
            auto* file = new QFile(pictures_.value(id), job);
            if (!file->open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            ++served;
            job->reply("image/png", file);
        }
        int served = 0;

    private:
        QHash<QString, QString> pictures_;
    };

    QSize size_;
    std::unique_ptr<QWebEngineProfile> profile_;
    DocumentHandler* document_;
    PartHandler* parts_;
    std::unique_ptr<QWebEngineView> view_;
    int loads_ = 0;
};

} // namespace benchsupport
