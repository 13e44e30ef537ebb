// The mail list screen over a folder of 10,000 messages in the store, against a bare QTableView over
// a plain SQLite query of the same rows, in the same run; the ratios are reported, not asserted.
// - First screen: the list made for the folder, laid out and drawn once, against opening the file,
//   running the folder's query into a model and drawing the table once (medians of passes made in
//   turn).
// - Scrolling: the list from top to bottom, one screen per frame (layout plus paint), against the
//   table with rows of the list's height scrolled the same way.
// Aim: at most 2x on both.
#include "ScreenBenchmark.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/Settings.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/MessageFolderViewController.h"

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QScrollBar>

namespace {

constexpr int kMessages = 10000;

struct Store : benchsupport::ScreenStore {
    std::shared_ptr<Folder> inbox;
};

void fill(Store& s) {
    Settings::setOrganizeByThread(false);
    auto context = s.stack->managedObjectContext();
    s.inbox = s.addFolder(u"Inbox"_qs, u"inbox"_qs, FolderTypeInbox);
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
    s.saveAndLogOn("messages");
}

struct Timings {
    double firstScreenMs = 0;
    double frameMs = 0;
    int frames = 0;
    double rowHeight = 0;
    double pageHeight = 0;
};

// `scroll`: the first screen only (a warming pass) or also the scrolling to the end.
Timings listTimings(Store& s, bool scroll) {
    Timings t;
    QElapsedTimer timer;
    timer.start();
    benchsupport::ScreenWindow window;
    // The list's services: the store's context and a sync that does nothing; nothing else is used.
    MailListScreens services;
    services.mainContext = [context = s.stack->managedObjectContext()] { return context; };
    services.folderSync = std::make_shared<benchsupport::NoSync>();
    auto list = std::make_shared<MessageFolderViewController>(s.account->accountId(), services);
    list->setFolderId(s.inbox->folderId());
    auto navigation = std::make_shared<AppNavigationController>(list);
    navigation->setToolbarHidden(false);
    window.show(navigation);
    t.firstScreenMs = benchsupport::elapsedMs(timer);
    ui::TableView* table = list->tableView();
    if (table->numberOfRowsInSection(0) != kMessages) {
        std::fprintf(stderr, "the list shows %lld rows\n", (long long)table->numberOfRowsInSection(0));
        std::exit(1);
    }
    t.rowHeight = table->rectForRowAtIndexPath({0, 0}).height();
    const double page = table->bounds().height();
    t.pageHeight = page;
    if (!scroll)
        return t;
    timer.restart();
    for (double y = 0; y <= table->maximumOffsetY(); y += page) {
        table->setContentOffset(QPointF(0, y));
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
Timings tableViewTimings(Store& s, double rowHeight, double height, bool scroll) {
    Timings t;
    QElapsedTimer timer;
    timer.start();
    RowsModel model;
    benchsupport::readRows(
        s.stack,
        "SELECT a.displayName, m.subject, m.bodyPreview, m.dateTimeReceived FROM MessageItem m "
        "LEFT JOIN MessageEmailAddress a ON a.inverseFrom = m._pk "
        "WHERE m.parentFolder = ?1 ORDER BY m.dateTimeReceived DESC, m._pk",
        s.inbox->objectID().key(), [&](sqlite3_stmt* st) {
            using benchsupport::columnText;
            model.rows.push_back(
                {columnText(st, 0), columnText(st, 1), columnText(st, 2), sqlite3_column_int64(st, 3)});
        });
    benchsupport::BareTable table(model, rowHeight, height);
    t.firstScreenMs = benchsupport::elapsedMs(timer);
    if (model.rows.size() != size_t(kMessages)) {
        std::fprintf(stderr, "the query gave %zu rows\n", model.rows.size());
        std::exit(1);
    }
    if (!scroll)
        return t;
    QScrollBar* bar = table.view().verticalScrollBar();
    timer.restart();
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        table.draw();
        ++t.frames;
    }
    t.frameMs = benchsupport::elapsedMs(timer) / t.frames;
    return t;
}

Store* gStore = nullptr;

void BM_MailListOpenAndScrollAgainstQTableView(benchmark::State& state) {
    // A first screen of each warms the caches (fonts, the store's pages), then the measured passes:
    // the first screens in turn, then one scroll to the end each.
    Timings list = listTimings(*gStore, false);
    Timings table = tableViewTimings(*gStore, list.rowHeight, list.pageHeight, false);
    std::vector<double> listFirst, tableFirst;
    for (auto _ : state) {
        for (int pass = 0; pass < benchsupport::kFirstScreenPasses; ++pass) {
            listFirst.push_back(listTimings(*gStore, false).firstScreenMs);
            tableFirst.push_back(
                tableViewTimings(*gStore, list.rowHeight, list.pageHeight, false).firstScreenMs);
        }
        list = listTimings(*gStore, true);
        table = tableViewTimings(*gStore, list.rowHeight, list.pageHeight, true);
    }
    const double listMs = benchsupport::median(listFirst);
    const double tableMs = benchsupport::median(tableFirst);
    benchsupport::reportAgainstTableView(state, "first_screen_ms", "first_screen", listMs, tableMs);
    benchsupport::reportAgainstTableView(state, "ms_per_frame", "per_frame", list.frameMs, table.frameMs);
    state.counters["list_frames"] = list.frames;
    state.counters["qtableview_frames"] = table.frames;
}
BENCHMARK(BM_MailListOpenAndScrollAgainstQTableView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runScreenBenchmarks(argc, argv, gStore, fill);
}
