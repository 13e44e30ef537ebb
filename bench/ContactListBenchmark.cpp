// The contact list screen over 10,000 contacts in the store, against a bare QTableView over a plain
// SQLite query of the same names in the same order, in the same run; the ratios are reported, not
// asserted.
// - First screen: the list made for the account, laid out and drawn once, against opening the file,
//   running the query into a model and drawing the table once.
// - Index jumps: every letter of the list's section index in turn (the section scrolled to the top,
//   laid out and drawn), against the table scrolled to the first row of the same letter and drawn.
// Aim: at most 2x on both.
#include "BenchmarkSupport.h"
#include "contacts/ManagedObjectContact.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int kContacts = 10000;
constexpr QSize kScreen(375, 667);

// An account controller that never syncs: the folder counts as synchronised.
class NoSync : public FolderSyncService {
public:
    bool isFolderBeingSynced(const QString&, const QString&) const override { return false; }
    bool syncFolderContent(const QString&, const QString&, fnd::Error*) override { return true; }
};

struct Store {
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> contacts;
};

// First and last names spread over the letters.
void fill(Store& s) {
    s.stack = std::make_shared<StoreStack>(s.documents.path());
    StoreStack::setSharedInstance(s.stack);
    auto context = s.stack->managedObjectContext();
    s.account = TKExchangeAccount::createAccountWithHostname(
        u"mail.example.com"_qs, u"https"_qs, 443, u"user"_qs, u"CORP"_qs, QString(), false, context);
    s.contacts = Folder::createFolderWithDisplayName(u"Contacts"_qs, u"contacts"_qs, u"0"_qs,
                                                     FolderTypeContacts, u"1"_qs, s.account);
    const QStringList stems = {u"son"_qs, u"ley"_qs,  u"ton"_qs, u"ford"_qs,
                               u"man"_qs, u"well"_qs, u"berg"_qs};
    for (int i = 0; i < kContacts; ++i) {
        const QChar letter(u'A' + (i * 7 + i / 26) % 26);
        auto c = ManagedObjectContact::createWithAccountId(s.account->accountId(), s.contacts->folderId(),
                                                           context);
        c->setFirstName(QChar(u'A' + (i * 11 + i / 26) % 26) + u"ara%1"_qs.arg(i % 97));
        c->setLastName(letter + stems[i % stems.size()] + QString::number(i));
        c->setJobTitle(u"Engineer"_qs);
        c->configureSortNames();
    }
    if (!context->save()) {
        std::fprintf(stderr, "the contacts could not be saved\n");
        std::exit(1);
    }
    TKUserManager::sharedInstance().setLoggedOnAccountId(s.account->accountId());
}

struct Timings {
    double firstScreenMs = 0;
    double jumpMs = 0;
    int jumps = 0;
    double rowHeight = 0;
    double pageHeight = 0;
};

Timings listTimings(Store& s) {
    Timings t;
    QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_shared<ui::Window>(QRectF(QPointF(), QSizeF(kScreen)));
    auto list = std::make_shared<ContactFolderViewController>(
        s.account->accountId(), ContactScreenServices::standard(), std::make_shared<NoSync>());
    auto navigation = std::make_shared<AppNavigationController>(list);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    {
        QPainter painter(&image);
        window->render(&painter);
    }
    t.firstScreenMs = double(timer.nsecsElapsed()) / 1e6;
    ui::TableView* table = list->tableView();
    qsizetype rows = 0;
    for (qsizetype section = 0; section < table->numberOfSections(); ++section)
        rows += table->numberOfRowsInSection(section);
    if (rows != kContacts) {
        std::fprintf(stderr, "the list shows %lld rows\n", (long long)rows);
        std::exit(1);
    }
    t.rowHeight = table->rectForRowAtIndexPath({0, 0}).height();
    t.pageHeight = table->bounds().height();
    timer.restart();
    for (const QString& title : list->sectionIndexTitles()) {
        const qsizetype section = list->sectionForSectionIndexTitle(title);
        if (section < 0)
            continue;
        table->scrollToRowAtIndexPath({section, 0}, ui::TableViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        QPainter painter(&image);
        window->render(&painter);
        ++t.jumps;
    }
    t.jumpMs = t.jumps > 0 ? double(timer.nsecsElapsed()) / 1e6 / t.jumps : 0;
    return t;
}

class NamesModel : public QAbstractTableModel {
public:
    QStringList names, details;
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(names.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return QString(names[index.row()] + u'\n' + details[index.row()]);
    }
};

// The view is as high as the list's table, so both show the same rows per jump.
Timings tableViewTimings(Store& s, double rowHeight, double height) {
    Timings t;
    QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(s.stack->storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The order the list follows (the sort-order setting), its letters from the sorting name.
    const bool firstLast = Settings::isContactsSortOrderFirstLast();
    sqlite3_prepare_v2(db,
                       firstLast ? "SELECT firstName, lastName, jobTitle FROM ManagedObjectContact "
                                   "WHERE folder = ?1 ORDER BY groupSortNameFirstLast, _pk"
                                 : "SELECT firstName, lastName, jobTitle FROM ManagedObjectContact "
                                   "WHERE folder = ?1 ORDER BY groupSortNameLastFirst, _pk",
                       -1, &st, nullptr);
    if (!st) {
        std::fprintf(stderr, "the query failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_int64(st, 1, s.contacts->objectID().key());
    NamesModel model;
    std::vector<std::pair<QChar, int>> letters; // the first row of each letter
    const auto text = [&](int c) {
        return QString(static_cast<const QChar*>(sqlite3_column_text16(st, c)),
                       sqlite3_column_bytes16(st, c) / 2);
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString sortName = firstLast ? text(0) : text(1);
        const QChar letter = sortName.isEmpty() ? QChar(u'#') : sortName.front().toUpper();
        if (letters.empty() || letters.back().first != letter)
            letters.emplace_back(letter, int(model.names.size()));
        model.names << text(0) + u' ' + text(1);
        model.details << text(2);
    }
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
    if (model.names.size() != kContacts) {
        std::fprintf(stderr, "the query gave %lld rows\n", (long long)model.names.size());
        std::exit(1);
    }
    timer.restart();
    for (const auto& letter : letters) {
        view.scrollTo(model.index(letter.second, 0), QAbstractItemView::PositionAtTop);
        QPainter painter(&image);
        view.render(&painter);
        ++t.jumps;
    }
    t.jumpMs = t.jumps > 0 ? double(timer.nsecsElapsed()) / 1e6 / t.jumps : 0;
    return t;
}

Store* gStore = nullptr;

void BM_ContactListOpenAndIndexJumpsAgainstQTableView(benchmark::State& state) {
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
    state.counters["list_ms_per_jump"] = list.jumpMs;
    state.counters["qtableview_ms_per_jump"] = table.jumpMs;
    state.counters["ratio_per_jump"] = table.jumpMs > 0 ? list.jumpMs / table.jumpMs : 0;
    state.counters["list_jumps"] = list.jumps;
    state.counters["qtableview_jumps"] = table.jumps;
}
BENCHMARK(BM_ContactListOpenAndIndexJumpsAgainstQTableView)->Iterations(1)->Unit(benchmark::kMillisecond);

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
