// The mail list screen over a folder of 10,000 messages in the store, against a bare QTableView over
// a plain SQLite query of the same rows, in the same run; the ratios are reported, not asserted.
// - First screen: the list made for the folder, laid out and drawn once, against opening the file,
//   running the folder's query into a model and drawing the table once.
// - Scrolling: the list from top to bottom, one screen per frame (layout plus paint), against the
//   table with rows of the list's height scrolled the same way.
// Aim: at most 2x on both.
#include "BenchmarkSupport.h"
#include "NoSyncService.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/MessageFolderViewController.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int kMessages = 10000;
constexpr QSize kScreen(375, 667);

struct Store {
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> inbox;
};

void fill(Store& s) {
    s.stack = std::make_shared<StoreStack>(s.documents.path());
    StoreStack::setSharedInstance(s.stack);
    Settings::setOrganizeByThread(false);
    auto context = s.stack->managedObjectContext();
    s.account = TKExchangeAccount::createAccountWithHostname(
        u"mail.example.com"_qs, u"https"_qs, 443, u"user"_qs, u"CORP"_qs, QString(), false, context);
    s.inbox = Folder::createFolderWithDisplayName(u"Inbox"_qs, u"inbox"_qs, u"0"_qs, FolderTypeInbox, u"1"_qs,
                                                  s.account);
    s.inbox->setItemSyncDate(fnd::Date::now());
    for (int i = 0; i < kMessages; ++i) {
        auto m = MessageItem::insertInManagedObjectContext(context);
        m->setItemId(u"item-%1"_qs.arg(i));
        m->setSubject(u"Quarterly report %1: figures and next steps"_qs.arg(i));
        m->setBodyPreview(u"Please find the figures attached, with the plan for the next quarter."_qs);
        m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1700000000000LL + i * 60000LL));
        m->setIsReadValue(i % 2 == 0);
        m->setExchangeAccount(s.account);
        m->setParentFolder(s.inbox);
        m->setFrom(MessageEmailAddress::createWithEmailAddress(u"sender%1@example.com"_qs.arg(i % 50),
                                                               u"Sender %1"_qs.arg(i % 50), context));
    }
    if (!context->save()) {
        std::fprintf(stderr, "the messages could not be saved\n");
        std::exit(1);
    }
    TKUserManager::sharedInstance().setLoggedOnAccountId(s.account->accountId());
}

struct Timings {
    double firstScreenMs = 0;
    double frameMs = 0;
    int frames = 0;
    double rowHeight = 0;
    double pageHeight = 0;
};

Timings listTimings(Store& s) {
    Timings t;
    QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_shared<ui::Window>(QRectF(QPointF(), QSizeF(kScreen)));
    auto list = std::make_shared<MessageFolderViewController>(s.account->accountId(), MailListScreens{},
                                                              std::make_shared<benchsupport::NoSync>(),
                                                              s.stack->managedObjectContext());
    list->setFolderId(s.inbox->folderId());
    auto navigation = std::make_shared<AppNavigationController>(list);
    navigation->setToolbarHidden(false);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    {
        QPainter painter(&image);
        window->render(&painter);
    }
    t.firstScreenMs = double(timer.nsecsElapsed()) / 1e6;
    ui::TableView* table = list->tableView();
    if (table->numberOfRowsInSection(0) != kMessages) {
        std::fprintf(stderr, "the list shows %lld rows\n", (long long)table->numberOfRowsInSection(0));
        std::exit(1);
    }
    t.rowHeight = table->rectForRowAtIndexPath({0, 0}).height();
    const double page = table->bounds().height();
    t.pageHeight = page;
    timer.restart();
    for (double y = 0; y <= table->maximumOffsetY(); y += page) {
        table->setContentOffset(QPointF(0, y));
        window->layoutIfNeeded();
        QPainter painter(&image);
        window->render(&painter);
        ++t.frames;
    }
    t.frameMs = double(timer.nsecsElapsed()) / 1e6 / t.frames;
    return t;
}

struct Row {
    QString from, subject, preview;
    qint64 date;
};

class RowsModel : public QAbstractTableModel {
public:
    std::vector<Row> rows;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        const Row& r = rows[size_t(index.row())];
        return QString(r.from + u'\n' + r.subject + u'\n' + r.preview);
    }
};

// The view is as high as the list's table (the screen less its bars), so both scroll the same pages.
Timings tableViewTimings(Store& s, double rowHeight, double height) {
    Timings t;
    QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(s.stack->storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT a.displayName, m.subject, m.bodyPreview, m.dateTimeReceived FROM MessageItem m "
        "LEFT JOIN MessageEmailAddress a ON a.inverseFrom = m._pk "
        "WHERE m.parentFolder = ?1 ORDER BY m.dateTimeReceived DESC, m._pk",
        -1, &st, nullptr);
    if (!st) {
        std::fprintf(stderr, "the query failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_int64(st, 1, s.inbox->objectID().key());
    RowsModel model;
    const auto text = [&](int c) {
        return QString(static_cast<const QChar*>(sqlite3_column_text16(st, c)),
                       sqlite3_column_bytes16(st, c) / 2);
    };
    while (sqlite3_step(st) == SQLITE_ROW)
        model.rows.push_back({text(0), text(1), text(2), sqlite3_column_int64(st, 3)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.horizontalHeader()->setStretchLastSection(true);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(int(rowHeight));
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(kScreen.width(), int(height));
    view.show();
    {
        QPainter painter(&image);
        view.render(&painter);
    }
    t.firstScreenMs = double(timer.nsecsElapsed()) / 1e6;
    if (model.rows.size() != size_t(kMessages)) {
        std::fprintf(stderr, "the query gave %zu rows\n", model.rows.size());
        std::exit(1);
    }
    QScrollBar* bar = view.verticalScrollBar();
    timer.restart();
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        QPainter painter(&image);
        view.render(&painter);
        ++t.frames;
    }
    t.frameMs = double(timer.nsecsElapsed()) / 1e6 / t.frames;
    return t;
}

Store* gStore = nullptr;

void BM_MailListOpenAndScrollAgainstQTableView(benchmark::State& state) {
    // A first pass of each warms the caches (fonts, the store's pages), then the measured one.
    Timings list = listTimings(*gStore);
    Timings table = tableViewTimings(*gStore, list.rowHeight, list.pageHeight);
    for (auto _ : state) {
        list = listTimings(*gStore);
        table = tableViewTimings(*gStore, list.rowHeight, list.pageHeight);
    }
    state.counters["list_first_screen_ms"] = list.firstScreenMs;
    state.counters["qtableview_first_screen_ms"] = table.firstScreenMs;
    state.counters["ratio_first_screen"] =
        table.firstScreenMs > 0 ? list.firstScreenMs / table.firstScreenMs : 0;
    state.counters["list_ms_per_frame"] = list.frameMs;
    state.counters["qtableview_ms_per_frame"] = table.frameMs;
    state.counters["ratio_per_frame"] = table.frameMs > 0 ? list.frameMs / table.frameMs : 0;
    state.counters["list_frames"] = list.frames;
    state.counters["qtableview_frames"] = table.frames;
}
BENCHMARK(BM_MailListOpenAndScrollAgainstQTableView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchsupport::startApplicationLogging();
    Store store;
    fill(store);
    gStore = &store;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gStore = nullptr;
    TKUserManager::resetSharedInstanceForTesting();
    StoreStack::setSharedInstance(nullptr);
    return 0;
}
