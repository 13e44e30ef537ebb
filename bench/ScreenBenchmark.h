// What the screen benchmarks share: the process set up as the application has it (offscreen
// platform, a temporary data root, the Qt application, the application's logging), a store with one
// logged-on account, the screen made in a window and drawn, the bare QTableView of the references,
// and the end of the run.
#pragma once

#include "BenchmarkSupport.h"
#include "NoSyncService.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace benchsupport {

inline constexpr QSize kPhoneScreen(375, 667);
// The first screens of each side measured in turn, one side then the other, their medians compared:
// single passes spread by a factor of two on a loaded machine.
inline constexpr int kFirstScreenPasses = 5;

// A store in a temporary Documents folder, shared as the application shares it, with one account
// that is logged on once the benchmark's objects are saved (saveAndLogOn).
struct ScreenStore {
    ScreenStore() {
        stack = std::make_shared<StoreStack>(documents.path());
        StoreStack::setSharedInstance(stack);
        account = TKExchangeAccount::createAccountWithHostname(u"mail.example.com"_qs, u"https"_qs, 443,
                                                               u"user"_qs, u"CORP"_qs, QString(), false,
                                                               stack->managedObjectContext());
    }
    std::shared_ptr<Folder> addFolder(const QString& name, const QString& serverId, qint32 type) const {
        return Folder::createFolderWithDisplayName(name, serverId, u"0"_qs, type, u"1"_qs, account);
    }
    // Saves what the benchmark made (or ends the process: nothing could be measured) and logs the
    // account on.
    void saveAndLogOn(const char* what) const {
        if (!stack->managedObjectContext()->save()) {
            std::fprintf(stderr, "the %s could not be saved\n", what);
            std::exit(1);
        }
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
    }

    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    std::shared_ptr<TKExchangeAccount> account;
};

// A phone-sized window showing a screen (usually in its navigation controller), and its drawing.
class ScreenWindow {
public:
    explicit ScreenWindow(QSize size = kPhoneScreen)
        : window_(std::make_shared<ui::Window>(QRectF(QPointF(), QSizeF(size))))
        , image_(size, QImage::Format_ARGB32_Premultiplied) {}
    // Shows the controller, lays the window out and draws it once.
    void show(const std::shared_ptr<ui::ViewController>& root) {
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        draw();
    }
    // Lays the window out and draws it into the image (one frame).
    void draw() {
        window_->layoutIfNeeded();
        QPainter painter(&image_);
        window_->render(&painter);
    }
    ui::Window& window() { return *window_; }
    // The last frame drawn.
    const QImage& image() const { return image_; }

private:
    std::shared_ptr<ui::Window> window_;
    QImage image_;
};

// The counters "list_<what>" and "qtableview_<what>" of a screen and its bare table, and their
// ratio as "ratio_<ratio>" (0 without a reference time).
inline void reportAgainstTableView(benchmark::State& state, const std::string& what, const std::string& ratio,
                                   double list, double table) {
    state.counters["list_" + what] = list;
    state.counters["qtableview_" + what] = table;
    state.counters["ratio_" + ratio] = table > 0 ? list / table : 0;
}

// Lines a benchmark prints after the run's table (what each side did and their ratio), in the order
// they were added; runScreenBenchmarks prints them.
inline std::vector<std::string>& summaryLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Adds a line to the summary (printf's format).
[[gnu::format(printf, 1, 2)]] inline void addSummaryLine(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    summaryLines().emplace_back(line);
}

// Saves an image of one side's screen as <name>.png into the folder $VESQUOR_BENCH_SCREENS when it
// is set (to compare what both sides drew); nothing otherwise.
inline void saveScreenImage(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("VESQUOR_BENCH_SCREENS");
    if (!folder.isEmpty())
        image.save(folder + u'/' + name + u".png"_qs);
}

inline double elapsedMs(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// The references' reading: the store file opened read-only with plain SQLite and one query run with
// its one key bound; each row handed to `row` with the statement. Ends the process when the query
// cannot run.
template <typename Row>
void readRows(const std::shared_ptr<StoreStack>& stack, const char* sql, qint64 key, Row&& row) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(stack->storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (!st) {
        std::fprintf(stderr, "the query failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_int64(st, 1, key);
    while (sqlite3_step(st) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

inline QString columnText(sqlite3_stmt* st, int column) {
    return QString(static_cast<const QChar*>(sqlite3_column_text16(st, column)),
                   sqlite3_column_bytes16(st, column) / 2);
}

// The references' view: a bare QTableView over the model, without headers, with rows of the screen's
// height, scrolled by pixels, as wide as the screen and as high as the screen's table, shown and
// drawn once.
class BareTable {
public:
    BareTable(QAbstractItemModel& model, double rowHeight, double height, QSize screen = kPhoneScreen)
        : image_(screen, QImage::Format_ARGB32_Premultiplied) {
        view_.setModel(&model);
        view_.horizontalHeader()->hide();
        view_.verticalHeader()->hide();
        view_.horizontalHeader()->setStretchLastSection(true);
        view_.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view_.verticalHeader()->setDefaultSectionSize(int(rowHeight));
        view_.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view_.resize(screen.width(), int(height));
        view_.show();
        draw();
    }
    void draw() {
        QPainter painter(&image_);
        view_.render(&painter);
    }
    QTableView& view() { return view_; }

private:
    QTableView view_;
    QImage image_;
};

// The main of a screen benchmark: the process set up, `fill` run once on the store the benchmarks
// read through `shared`, the benchmarks the command line selects run, then the end.
template <typename Store, typename Fill>
int runScreenBenchmarks(int argc, char** argv, Store*& shared, Fill&& fill) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    QApplication app(argc, argv);
    startApplicationLogging();
    {
        Store store;
        fill(store);
        shared = &store;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (!summaryLines().empty())
            std::printf("\n");
        for (const std::string& line : summaryLines())
            std::printf("%s\n", line.c_str());
        // Blocks still queued for the main thread may hold screens: dropped while the application
        // object stands (its end deletes queued events under a lock that a widget's end takes again,
        // and the process waited for ever).
        QCoreApplication::removePostedEvents(nullptr);
        shared = nullptr;
        TKUserManager::resetSharedInstanceForTesting();
    }
    StoreStack::setSharedInstance(nullptr);
    return 0;
}

} // namespace benchsupport
