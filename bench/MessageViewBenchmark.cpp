// Opening a message with a 1 MB HTML body from the mail list, from the tap on its row (the list's
// row selection, which makes and pushes the message screen) to the first paint of its page, against
// loading the same HTML into a bare QWebEngineView of the same size with scripts off, in the same
// run. A pass ends when the page has loaded and its view has been drawn once (QWidget::grab). The
// ratio (message screen / bare view) is printed after the run, never asserted: at most 1.5 is the
// aim.
#include "BenchmarkSupport.h"
#include "MailBodies.h"
#include "NoSyncService.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewListScreens.h"
#include "ui/messageview/MessageViewServices.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPasses = 5;
constexpr QSize kScreen(375, 667);

// The Inbox with one message of the 1 MB body per pass and one to warm up, each opened once (the
// screen cleans a body again for every message).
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

    // Taps the row and waits for the message screen's page to have loaded and been drawn.
    void open(int row) {
        ui::TableView& table = *list_->tableView();
        const ui::IndexPath path{0, row};
        table.selectRowAtIndexPath(path, false, ui::TableViewScrollPosition::None);
        list_->didSelectRowAtIndexPath(table, path);
        auto* screen = dynamic_cast<MessageViewController*>(navigation_->topViewController());
        if (!screen) {
            std::fprintf(stderr, "the row opened no message screen\n");
            std::exit(1);
        }
        QElapsedTimer limit;
        limit.start();
        while (!loaded(*screen)) {
            if (limit.elapsed() > 60000) {
                std::fprintf(stderr, "the message page did not load\n");
                std::exit(1);
            }
            window_->layoutIfNeeded();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        (void)screen->bodyWebView()->engineView()->grab();
    }
    void close() {
        navigation_->popViewControllerAnimated(false);
        window_->layoutIfNeeded();
        QCoreApplication::processEvents();
    }

private:
    static bool loaded(MessageViewController& screen) {
        ui::WebEngineView& web = *screen.bodyWebView();
        return screen.bodyLoadType() != MessageViewController::MessageBodyLoadTypeNone && !web.isLoading() &&
               web.currentUrl() && web.currentUrl()->absoluteString().startsWith(u"vesquor-content:"_qs);
    }

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<MessageFolderViewController> list_;
    std::shared_ptr<AppNavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

Opening* sharedOpening = nullptr;
benchsupport::BarePage* sharedBarePage = nullptr;

void BM_TapToFirstPaint(benchmark::State& state) {
    sharedOpening->open(kPasses);
    sharedOpening->close();
    int row = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sharedOpening->open(row++);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        sharedOpening->close();
    }
}
BENCHMARK(BM_TapToFirstPaint)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareViewToFirstPaint(benchmark::State& state) {
    sharedBarePage->show(u"<p>warm</p>"_qs);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sharedBarePage->show(benchsupport::oneMegabyteBody());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_BareViewToFirstPaint)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    ui::WebEngineView::prepareProcess();
    QApplication app(argc, argv);
    auto opening = std::make_unique<Opening>();
    auto bare = std::make_unique<benchsupport::BarePage>(kScreen);
    sharedOpening = opening.get();
    sharedBarePage = bare.get();
    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    sharedOpening = nullptr;
    sharedBarePage = nullptr;
    bare.reset();
    opening.reset();
    const double screen = perIteration["BM_TapToFirstPaint/iterations:5/manual_time"];
    const double reference = perIteration["BM_BareViewToFirstPaint/iterations:5/manual_time"];
    if (screen > 0 && reference > 0)
        std::printf(
            "\nA %.2f MB body from the tap to the first paint: message screen %.1f ms, bare view %.1f ms, "
            "ratio %.2f (aim: at most 1.5)\n",
            benchsupport::oneMegabyteBody().toUtf8().size() / 1e6, screen, reference, screen / reference);
    return 0;
}
