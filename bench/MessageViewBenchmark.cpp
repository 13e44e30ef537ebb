// Opening the newsletter (a 1 MB HTML body showing 2,200 pictures, each a part of the message stored
// on the device) from the mail list, from the tap on its row (the list's row selection, which makes
// and pushes the message screen) to the first frame whose drawing shows the body's text, against a
// bare QWebEngineView of the same size showing the same cleaned page with the same pictures served
// the same way (benchsupport::ReferencePage: the page from memory and the parts from their files
// through scheme handlers of the same kind; the page made once before the timing, with the screen's
// own style sheet and insets), in the same run. A frame runs what the event loop has pending, lays
// the window out and draws the page's view (QWidget::grab); the frames run on until the page's load
// has finished (every picture in), and the longest and the median frame of each side are reported
// beside (aim: no frame of ours longer than twice the bare view's longest).
//
// Until now the reference was the body as it came (its scripts and click handlers, pictures not
// found) set into a bare view, and both sides were timed to the load's end; that reference is still
// run and printed beside, with our time to the load's end. The ratios are printed after the run,
// never asserted: at most 1.3 to the first frame is the aim.
#include "BenchmarkSupport.h"
#include "MailBodies.h"
#include "NoSyncService.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "messagebody/MessageLoader.h"
#include "platform/ui/Window.h"
#include "platform/webengine/OutsideContent.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messagebody/StoredMessageParts.h"
#include "ui/messageview/MessageBodyPage.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewListScreens.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/toolkit/WebViewUtils.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPasses = 5;
constexpr QSize kScreen(375, 667);

// The Inbox with one newsletter per pass and one to warm up, each opened once (the screen cleans a
// body again for every message), each with its pictures stored as its inline parts.
class Opening {
public:
    Opening() {
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
        Settings::setOrganizeByThread(false);
        const auto context = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.com"_qs, u"https"_qs, 443, u"user"_qs, u"CORP"_qs, QString(), false, context);
        auto inbox = Folder::createFolderWithDisplayName(u"Inbox"_qs, u"inbox"_qs, u"0"_qs, FolderTypeInbox,
                                                         u"1"_qs, account_);
        inbox->setItemSyncDate(fnd::Date::now());
        for (int i = 0; i <= kPasses; ++i) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setItemId(u"item-%1"_qs.arg(i));
            m->setSubject(u"Weekly offers %1"_qs.arg(i));
            m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1700000000000LL - i * 60000LL));
            m->setIsReadValue(true);
            m->setExchangeAccount(account_);
            m->setParentFolder(inbox);
            m->setFrom(
                MessageEmailAddress::createWithEmailAddress(u"shop@example.com"_qs, u"Shop"_qs, context));
            m->setItemBody(BodyItem::createFromHtml(benchsupport::oneMegabyteBody(), context));
            // Its pictures as a sync stores inline parts: the content id as the part's header writes it.
            for (int p = 0; p < benchsupport::newsletterPictureCount(); ++p) {
                const QString id = benchsupport::newsletterContentId(p);
                auto part = FileAttachment::createWithData(benchsupport::newsletterPicture(p),
                                                           u"pic%1.png"_qs.arg(p), u'<' + id + u'>', true,
                                                           u"image/png"_qs, account_, std::nullopt, context);
                if (!part) {
                    std::fprintf(stderr, "a picture could not be stored\n");
                    std::exit(1);
                }
                m->addFileAttachmentsObject(part);
                if (i == 0)
                    pictureFiles_.insert(id, part->absoluteFilePath());
            }
        }
        if (!context->save()) {
            std::fprintf(stderr, "the messages could not be saved\n");
            std::exit(1);
        }
        TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
        MailListScreens screens;
        // The message screen's services over the store and the account controller, as the
        // application's composition gives them.
        auto messageView = std::make_shared<MessageViewServices>();
        messageView->changes = std::make_shared<StoredMessageChanges>([] {});
        messageView->accountController = &ASController::sharedInstance();
        MessageViewListScreens::install(screens, messageView);
        screens.mainContext = [context] { return context; };
        screens.folderSync = std::make_shared<benchsupport::NoSync>();
        list_ = std::make_shared<MessageFolderViewController>(account_->accountId(), screens);
        list_->setFolderId(inbox->folderId());
        navigation_ = std::make_shared<AppNavigationController>(list_);
        window_ = std::make_shared<ui::Window>(QRectF(QPointF(), QSizeF(kScreen)));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
    }
    ~Opening() {
        window_.reset();
        navigation_.reset();
        list_.reset();
        StoreStack::setSharedInstance(nullptr);
    }

    // Taps the row and runs the frames from the tap until the message page has loaded.
    benchsupport::FrameRecord open(int row) {
        QElapsedTimer timer;
        timer.start();
        ui::TableView& table = *list_->tableView();
        const ui::IndexPath path{0, row};
        table.selectRowAtIndexPath(path, false, ui::TableViewScrollPosition::None);
        list_->didSelectRowAtIndexPath(table, path);
        auto* screen = dynamic_cast<MessageViewController*>(navigation_->topViewController());
        if (!screen) {
            std::fprintf(stderr, "the row opened no message screen\n");
            std::exit(1);
        }
        double handedOver = -1;
        const benchsupport::FrameRecord record =
            benchsupport::runFrames(*screen->bodyWebView()->engineView(), timer, textTop_, [&] {
                window_->layoutIfNeeded();
                if (handedOver < 0 &&
                    screen->bodyLoadType() != MessageViewController::MessageBodyLoadTypeNone)
                    handedOver = double(timer.nsecsElapsed()) / 1e6;
            });
        handedOverMs.push_back(handedOver);
        topInset_ = screen->bodyWebView()->topInset();
        bottomInset_ = screen->bodyWebView()->bottomInset();
        textTop_ = int(topInset_);
        if (screen->messageParts())
            partsRead_ = screen->messageParts()->partsRead();
        return record;
    }
    void close() {
        navigation_->popViewControllerAnimated(false);
        window_->layoutIfNeeded();
        benchsupport::settle();
    }

    // The page the screen showed, as the reference shows it: the body cleaned by the screen's
    // cleaner, in the outside-content envelope with the screen's style sheet and its insets.
    QByteArray cleanedPage() const {
        messagebody::MessageLoader loader;
        QString inner;
        std::optional<messagebody::MessageLoader::DocumentAttributes> attributes;
        bool done = false;
        loader.startBodyLoadWithHtml(
            benchsupport::oneMegabyteBody(),
            messagebody::MessageLoader::DocumentAttributeBodyBackgroundColor |
                messagebody::MessageLoader::DocumentAttributeRemoteReferenceCount,
            [&](const QString& html,
                const std::optional<messagebody::MessageLoader::DocumentAttributes>& found) {
                inner = html;
                attributes = found;
                done = true;
            },
            [&](const fnd::Error&) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (inner.isEmpty()) {
            std::fprintf(stderr, "the body could not be cleaned\n");
            std::exit(1);
        }
        const QString insets =
            QStringLiteral("<style>html { overflow-anchor: none !important; padding-top: %1px "
                           "!important; padding-bottom: %2px !important; }</style>")
                .arg(topInset_, 0, 'f', 2)
                .arg(bottomInset_, 0, 'f', 2);
        return ui::outsideContentEnvelope(inner, false,
                                          insets + MessageBodyPage::headForMessagePage(
                                                       WebViewUtils::currentTextSizeAdjust(), attributes))
            .toUtf8();
    }
    const QHash<QString, QString>& pictureFiles() const { return pictureFiles_; }
    int textTop() const { return textTop_; }
    quint64 partsRead() const { return partsRead_; }
    // When the cleaned body was given to the page, from the tap, in each opening.
    std::vector<double> handedOverMs;

private:
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<MessageFolderViewController> list_;
    std::shared_ptr<AppNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    QHash<QString, QString> pictureFiles_;
    double topInset_ = 0;
    double bottomInset_ = 0;
    int textTop_ = 0;
    quint64 partsRead_ = 0;
};

Opening* sharedOpening = nullptr;
benchsupport::ReferencePage* sharedReference = nullptr;
benchsupport::BarePage* sharedBarePage = nullptr;
QByteArray* sharedCleanedPage = nullptr;

// Each side's frames of its measured passes.
std::vector<benchsupport::FrameRecord> ourPasses, referencePasses;

// The passes in turn, ours then the reference's, so that a change in the machine's load falls on
// both alike; the medians are compared.
void BM_FirstTextFrameInTurn(benchmark::State& state) {
    int row = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            ourPasses.push_back(sharedOpening->open(row++));
            sharedOpening->close();
            QElapsedTimer timer;
            timer.start();
            referencePasses.push_back(
                sharedReference->show(*sharedCleanedPage, timer, sharedOpening->textTop()));
        }
    }
    const auto first = [](const benchsupport::FrameRecord& r) { return r.firstTextMs; };
    state.counters["screen_first_text_ms"] = medianOf(ourPasses, first);
    state.counters["bare_view_first_text_ms"] = medianOf(referencePasses, first);
}
BENCHMARK(BM_FirstTextFrameInTurn)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference until now: the body as it came, to the load's end.
void BM_BodyAsItCameToLoadEnd(benchmark::State& state) {
    sharedBarePage->show(u"<p>warm</p>"_qs);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sharedBarePage->show(benchsupport::oneMegabyteBody());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_BodyAsItCameToLoadEnd)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    ui::WebEngineView::prepareProcess();
    QApplication app(argc, argv);
    auto opening = std::make_unique<Opening>();
    sharedOpening = opening.get();
    // A first opening warms the engine and gives the screen's insets; then the page the reference
    // shows, and its own first showing.
    const benchsupport::FrameRecord warm = sharedOpening->open(kPasses);
    sharedOpening->close();
    QByteArray cleaned = sharedOpening->cleanedPage();
    sharedCleanedPage = &cleaned;
    auto reference = std::make_unique<benchsupport::ReferencePage>(kScreen, sharedOpening->pictureFiles());
    sharedReference = reference.get();
    {
        QElapsedTimer timer;
        timer.start();
        const benchsupport::FrameRecord shown =
            sharedReference->show(cleaned, timer, sharedOpening->textTop());
        // What each side showed first, to compare (saved when $VESQUOR_BENCH_SCREENS names a folder).
        if (const QString folder = qEnvironmentVariable("VESQUOR_BENCH_SCREENS"); !folder.isEmpty()) {
            warm.firstText.save(folder + u"/message_view_first_text.png"_qs);
            shown.firstText.save(folder + u"/message_view_reference_first_text.png"_qs);
        }
    }
    auto bare = std::make_unique<benchsupport::BarePage>(kScreen);
    sharedBarePage = bare.get();
    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    const int referencePictures = sharedReference->picturesServed() / int(referencePasses.size() + 1);
    const quint64 ourPictures = sharedOpening->partsRead();
    // Without the warming opening's.
    const std::vector<double> handedOver(sharedOpening->handedOverMs.begin() + 1,
                                         sharedOpening->handedOverMs.end());
    sharedOpening = nullptr;
    sharedReference = nullptr;
    sharedBarePage = nullptr;
    sharedCleanedPage = nullptr;
    bare.reset();
    reference.reset();
    opening.reset();
    const auto first = [](const benchsupport::FrameRecord& r) { return r.firstTextMs; };
    const double screen = medianOf(ourPasses, first);
    const double fair = medianOf(referencePasses, first);
    const double asItCame = perIteration["BM_BodyAsItCameToLoadEnd/iterations:5/manual_time"];
    if (screen > 0 && fair > 0) {
        const auto loaded = [](const benchsupport::FrameRecord& r) { return r.loadedMs; };
        const auto longest = [](const benchsupport::FrameRecord& r) { return r.longestLoadingFrameMs(); };
        const auto middle = [](const benchsupport::FrameRecord& r) { return r.medianLoadingFrameMs(); };
        double ourLongest = 0, referenceLongest = 0;
        for (const auto& pass : ourPasses)
            ourLongest = std::max(ourLongest, pass.longestLoadingFrameMs());
        for (const auto& pass : referencePasses)
            referenceLongest = std::max(referenceLongest, pass.longestLoadingFrameMs());
        std::printf(
            "\nThe newsletter (%.2f MB, %d pictures as its parts; the pictures served: ours %llu, the bare "
            "view %d a pass), from the tap to the first frame showing its text: message screen %.1f ms, "
            "bare view with the same cleaned page and pictures %.1f ms, ratio %.2f (aim: at most 1.3)\n",
            benchsupport::oneMegabyteBody().toUtf8().size() / 1e6, benchsupport::newsletterPictureCount(),
            static_cast<unsigned long long>(ourPictures), referencePictures, screen, fair, screen / fair);
        const auto list = [&](const std::vector<benchsupport::FrameRecord>& passes) {
            QString text;
            for (const auto& pass : passes)
                text += QString::asprintf(" %.1f", pass.firstTextMs);
            return text.toStdString();
        };
        std::printf("The first text of each pass, in turn (ms): message screen%s; bare view%s\n",
                    list(ourPasses).c_str(), list(referencePasses).c_str());
        const auto events = [](const benchsupport::FrameRecord& r) { return r.eventsBeforeTextMs; };
        const auto drawing = [](const benchsupport::FrameRecord& r) { return r.drawingBeforeTextMs; };
        std::printf(
            "The cleaned body given to the page (median from the tap): %.1f ms. Until the first text, the "
            "frames ran events for %.1f ms and drew for %.1f ms (ours), %.1f ms and %.1f ms (the bare "
            "view)\n",
            benchsupport::median(handedOver), medianOf(ourPasses, events), medianOf(ourPasses, drawing),
            medianOf(referencePasses, events), medianOf(referencePasses, drawing));
        std::printf(
            "To the load's end (every picture in), medians: message screen %.1f ms, bare view %.1f ms; the "
            "body as it came in a bare view (the reference until now) %.1f ms, ratio %.2f\n",
            medianOf(ourPasses, loaded), medianOf(referencePasses, loaded), asItCame,
            medianOf(ourPasses, loaded) / asItCame);
        const double ourPassLongest = medianOf(ourPasses, longest);
        const double referencePassLongest = medianOf(referencePasses, longest);
        std::printf(
            "Frames while the pictures load (after the first showing the text, to the load's end), medians "
            "of the passes: message screen longest %.1f ms, median %.2f ms; bare view longest %.1f ms, "
            "median %.2f ms; our longest over twice the bare view's longest %.2f (aim: at most 1). Longest "
            "of all passes: ours %.1f ms, the bare view's %.1f ms\n",
            ourPassLongest, medianOf(ourPasses, middle), referencePassLongest,
            medianOf(referencePasses, middle),
            referencePassLongest > 0 ? ourPassLongest / (2 * referencePassLongest) : 0, ourLongest,
            referenceLongest);
    }
    return 0;
}
