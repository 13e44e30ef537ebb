// The mail list screen over folders of 10,000 and 100,000 messages in the store, against a bare
// QTableView over a plain SQLite query of the same rows, in the same run; the ratios are reported,
// not asserted.
// - First screen: the list made for the folder, laid out and drawn once, against opening the file,
//   running the folder's query into a model and drawing the table once (medians of passes made in
//   turn).
// - Scrolling: the list from top to bottom, one screen per frame, against the table with rows of the
//   list's height scrolled the same way. A frame is what a shown window does between two paints:
//   the offset moved, the main thread's posted events and the event loop's pending events run (the
//   list's deferred work, the table's queued layout), then the layout and the paint. Until then the
//   frames ran no posted events on either side; that scroll is still run at 10,000 messages and
//   printed beside ("without_events").
// Aim: at most 2x on both.
#include "ScreenBenchmark.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/Settings.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/MessageFolderViewController.h"

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QScrollBar>
#include <map>

namespace {

// The folders' sizes: the benchmark's argument.
constexpr int kSmallFolder = 10000;
constexpr int kLargeFolder = 100000;

struct Store : benchsupport::ScreenStore {
    // By size.
    std::map<int, std::shared_ptr<Folder>> folders;
};

void fillFolder(Store& s, const std::shared_ptr<Folder>& folder, int messages, const QString& prefix) {
    auto context = s.stack->managedObjectContext();
    folder->setItemSyncDate(fnd::Date::now());
    for (int i = 0; i < messages; ++i) {
        auto m = MessageItem::insertInManagedObjectContext(context);
        m->setItemId(prefix + QString::number(i));
        m->setSubject(u"Quarterly report %1: figures and next steps"_qs.arg(i));
        m->setBodyPreview(u"Please find the figures attached, with the plan for the next quarter."_qs);
        m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1700000000000LL + i * 60000LL));
        m->setIsReadValue(i % 2 == 0);
        m->setExchangeAccount(s.account);
        m->setParentFolder(folder);
        m->setFrom(MessageEmailAddress::createWithEmailAddress(u"sender%1@example.com"_qs.arg(i % 50),
                                                               u"Sender %1"_qs.arg(i % 50), context));
    }
}

void fill(Store& s) {
    Settings::setOrganizeByThread(false);
    s.folders[kSmallFolder] = s.addFolder(u"Inbox"_qs, u"inbox"_qs, FolderTypeInbox);
    fillFolder(s, s.folders[kSmallFolder], kSmallFolder, u"item-"_qs);
    s.folders[kLargeFolder] = s.addFolder(u"Archive"_qs, u"archive"_qs, FolderTypeUserCreatedMail);
    fillFolder(s, s.folders[kLargeFolder], kLargeFolder, u"archived-"_qs);
    s.saveAndLogOn("messages");
}

// What a frame of a shown window runs before its paint: the posted events (the screens' deferred
// work, queued layouts) and what else the event loop has pending.
void runPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// How a pass scrolls: not at all (its first screen only), with the posted events run each frame
// (as a shown window), or without them (the scroll as it was measured until then).
enum class Scroll { None, WithEvents, WithoutEvents };

struct Timings {
    double firstScreenMs = 0;
    double frameMs = 0;
    int frames = 0;
    double rowHeight = 0;
    double pageHeight = 0;
};

Timings listTimings(Store& s, int messages, Scroll scroll) {
    Timings t;
    const std::shared_ptr<Folder>& folder = s.folders.at(messages);
    // What the last pass left queued runs first, untimed.
    runPostedEvents();
    QElapsedTimer timer;
    timer.start();
    benchsupport::ScreenWindow window;
    // The list's services: the store's context and a sync that does nothing; nothing else is used.
    MailListScreens services;
    services.mainContext = [context = s.stack->managedObjectContext()] { return context; };
    services.folderSync = std::make_shared<benchsupport::NoSync>();
    auto list = std::make_shared<MessageFolderViewController>(s.account->accountId(), services);
    list->setFolderId(folder->folderId());
    auto navigation = std::make_shared<AppNavigationController>(list);
    navigation->setToolbarHidden(false);
    window.show(navigation);
    t.firstScreenMs = benchsupport::elapsedMs(timer);
    ui::TableView* table = list->tableView();
    if (table->numberOfRowsInSection(0) != messages) {
        std::fprintf(stderr, "the list shows %lld rows\n", (long long)table->numberOfRowsInSection(0));
        std::exit(1);
    }
    t.rowHeight = table->rectForRowAtIndexPath({0, 0}).height();
    const double page = table->bounds().height();
    t.pageHeight = page;
    if (scroll == Scroll::None)
        return t;
    runPostedEvents();
    timer.restart();
    for (double y = 0; y <= table->maximumOffsetY(); y += page) {
        table->setContentOffset(QPointF(0, y));
        if (scroll == Scroll::WithEvents)
            runPostedEvents();
        window.draw();
        ++t.frames;
    }
    t.frameMs = benchsupport::elapsedMs(timer) / t.frames;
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
Timings tableViewTimings(Store& s, int messages, double rowHeight, double height, Scroll scroll) {
    Timings t;
    runPostedEvents();
    QElapsedTimer timer;
    timer.start();
    RowsModel model;
    benchsupport::readRows(
        s.stack,
        "SELECT a.displayName, m.subject, m.bodyPreview, m.dateTimeReceived FROM MessageItem m "
        "LEFT JOIN MessageEmailAddress a ON a.inverseFrom = m._pk "
        "WHERE m.parentFolder = ?1 ORDER BY m.dateTimeReceived DESC, m._pk",
        s.folders.at(messages)->objectID().key(), [&](sqlite3_stmt* st) {
            using benchsupport::columnText;
            model.rows.push_back(
                {columnText(st, 0), columnText(st, 1), columnText(st, 2), sqlite3_column_int64(st, 3)});
        });
    benchsupport::BareTable table(model, rowHeight, height);
    t.firstScreenMs = benchsupport::elapsedMs(timer);
    if (model.rows.size() != size_t(messages)) {
        std::fprintf(stderr, "the query gave %zu rows\n", model.rows.size());
        std::exit(1);
    }
    if (scroll == Scroll::None)
        return t;
    QScrollBar* bar = table.view().verticalScrollBar();
    runPostedEvents();
    timer.restart();
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        if (scroll == Scroll::WithEvents)
            runPostedEvents();
        table.draw();
        ++t.frames;
    }
    t.frameMs = benchsupport::elapsedMs(timer) / t.frames;
    return t;
}

Store* gStore = nullptr;

void BM_MailListOpenAndScrollAgainstQTableView(benchmark::State& state) {
    const int messages = int(state.range(0));
    // A first screen of each warms the caches (fonts, the store's pages), then the measured passes:
    // the first screens in turn, then one scroll to the end each with the posted events run each
    // frame, then one each without them.
    Timings list = listTimings(*gStore, messages, Scroll::None);
    const double rowHeight = list.rowHeight;
    const double pageHeight = list.pageHeight;
    Timings table = tableViewTimings(*gStore, messages, rowHeight, pageHeight, Scroll::None);
    Timings listWithout, tableWithout;
    std::vector<double> listFirst, tableFirst;
    for (auto _ : state) {
        for (int pass = 0; pass < benchsupport::kFirstScreenPasses; ++pass) {
            listFirst.push_back(listTimings(*gStore, messages, Scroll::None).firstScreenMs);
            tableFirst.push_back(
                tableViewTimings(*gStore, messages, rowHeight, pageHeight, Scroll::None).firstScreenMs);
        }
        list = listTimings(*gStore, messages, Scroll::WithEvents);
        table = tableViewTimings(*gStore, messages, rowHeight, pageHeight, Scroll::WithEvents);
        // The scroll as it was measured until then, at the size it was measured at.
        if (messages == kSmallFolder) {
            listWithout = listTimings(*gStore, messages, Scroll::WithoutEvents);
            tableWithout = tableViewTimings(*gStore, messages, rowHeight, pageHeight, Scroll::WithoutEvents);
        }
    }
    const double listMs = benchsupport::median(listFirst);
    const double tableMs = benchsupport::median(tableFirst);
    benchsupport::reportAgainstTableView(state, "first_screen_ms", "first_screen", listMs, tableMs);
    benchsupport::reportAgainstTableView(state, "ms_per_frame", "per_frame", list.frameMs, table.frameMs);
    benchsupport::reportAgainstTableView(state, "ms_per_frame_without_events", "per_frame_without_events",
                                         listWithout.frameMs, tableWithout.frameMs);
    state.counters["list_frames"] = list.frames;
    state.counters["qtableview_frames"] = table.frames;
    benchsupport::addSummaryLine(
        "%d messages: first screen %.1f ms against %.1f ms (%.2f); per frame, the posted events run each "
        "frame, %.3f ms against %.3f ms (%.2f; %d and %d frames). Aim: at most 2.",
        messages, listMs, tableMs, tableMs > 0 ? listMs / tableMs : 0, list.frameMs, table.frameMs,
        table.frameMs > 0 ? list.frameMs / table.frameMs : 0, list.frames, table.frames);
    if (listWithout.frames > 0)
        benchsupport::addSummaryLine(
            "%d messages, per frame without the posted events (the scroll as measured until now): %.3f ms "
            "against %.3f ms (%.2f).",
            messages, listWithout.frameMs, tableWithout.frameMs,
            tableWithout.frameMs > 0 ? listWithout.frameMs / tableWithout.frameMs : 0);
}
BENCHMARK(BM_MailListOpenAndScrollAgainstQTableView)
    ->Arg(kSmallFolder)
    ->Arg(kLargeFolder)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runScreenBenchmarks(argc, argv, gStore, fill);
}
