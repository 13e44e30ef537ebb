// The contact list screen over 10,000 contacts in the store, against a bare QTableView over a plain
// SQLite query of the same names in the same order, in the same run; the ratios are reported, not
// asserted.
// - First screen: the list made for the account, laid out and drawn once, against opening the file,
//   running the query into a model and drawing the table once (medians of passes made in turn; the
//   jumps are those of the last pass).
// - Index jumps: every letter of the list's section index in turn (the section scrolled to the top,
//   laid out and drawn), against the table scrolled to the first row of the same letter and drawn.
// Aim: at most 2x on both.
#include "ScreenBenchmark.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "contacts/ManagedObjectContact.h"
#include "store/Settings.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/containers/AppNavigationController.h"

#include <QtCore/QAbstractTableModel>
#include <optional>

namespace {

constexpr int kContacts = 10000;

struct Store : benchsupport::ScreenStore {
    std::shared_ptr<Folder> contacts;
};

// First and last names spread over the letters.
void fill(Store& s) {
    auto context = s.stack->managedObjectContext();
    s.contacts = s.addFolder(u"Contacts"_qs, u"contacts"_qs, FolderTypeContacts);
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
    s.saveAndLogOn("contacts");
}

struct Timings {
    double firstScreenMs = 0;
    double jumpMs = 0;
    int jumps = 0;
    double rowHeight = 0;
    double pageHeight = 0;
};

// Each side's first screen is a function of its own, kept out of line, so that a profiler can count
// it alone (callgrind's --toggle-collect, docs/BENCHMARKS.md).
[[gnu::noinline]] std::shared_ptr<ContactFolderViewController>
openListFirstScreen(Store& s, benchsupport::ScreenWindow& window) {
    // The contact screens' services as the application's composition builds them, with no sync.
    auto services = std::make_shared<ContactScreenServices>(
        *composition::contactScreenServices(processModelServices(), nullptr));
    services->folderSync = std::make_shared<benchsupport::NoSync>();
    auto list = std::make_shared<ContactFolderViewController>(s.account->accountId(), std::move(services));
    window.show(std::make_shared<AppNavigationController>(list));
    return list;
}

// One jump of each side, kept out of line for the same reason: the section scrolled to the top and
// the window drawn; the table scrolled to the letter's first row and drawn.
[[gnu::noinline]] void jumpListToSection(ui::TableView& table, benchsupport::ScreenWindow& window,
                                         qsizetype section) {
    table.scrollToRowAtIndexPath({section, 0}, ui::TableViewScrollPosition::Top, false);
    window.draw();
}

// Runs what is queued for the main thread (the screens' deferred work, the ends of the last pass's
// views), as the event loop between two frames would; untimed.
void runQueued() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

Timings listTimings(Store& s) {
    Timings t;
    runQueued();
    QElapsedTimer timer;
    timer.start();
    benchsupport::ScreenWindow window;
    const auto list = openListFirstScreen(s, window);
    t.firstScreenMs = benchsupport::elapsedMs(timer);
    runQueued();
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
        jumpListToSection(*table, window, section);
        ++t.jumps;
    }
    t.jumpMs = t.jumps > 0 ? benchsupport::elapsedMs(timer) / t.jumps : 0;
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

using Letters = std::vector<std::pair<QChar, int>>; // the first row of each letter

// The names read in the order the list follows (the sort-order setting), its letters from the sorting
// name, and the view, as high as the list's table so that both show the same rows per jump.
[[gnu::noinline]] void openTableFirstScreen(Store& s, NamesModel& model, Letters& letters,
                                            std::optional<benchsupport::BareTable>& table, double rowHeight,
                                            double height) {
    const bool firstLast = Settings::isContactsSortOrderFirstLast();
    benchsupport::readRows(s.stack,
                           firstLast ? "SELECT firstName, lastName, jobTitle FROM ManagedObjectContact "
                                       "WHERE folder = ?1 ORDER BY groupSortNameFirstLast, _pk"
                                     : "SELECT firstName, lastName, jobTitle FROM ManagedObjectContact "
                                       "WHERE folder = ?1 ORDER BY groupSortNameLastFirst, _pk",
                           s.contacts->objectID().key(), [&](sqlite3_stmt* st) {
                               using benchsupport::columnText;
                               const QString sortName = firstLast ? columnText(st, 0) : columnText(st, 1);
                               const QChar letter =
                                   sortName.isEmpty() ? QChar(u'#') : sortName.front().toUpper();
                               if (letters.empty() || letters.back().first != letter)
                                   letters.emplace_back(letter, int(model.names.size()));
                               model.names << columnText(st, 0) + u' ' + columnText(st, 1);
                               model.details << columnText(st, 2);
                           });
    table.emplace(model, rowHeight, height);
}

[[gnu::noinline]] void jumpTableToRow(benchsupport::BareTable& table, const QModelIndex& row) {
    table.view().scrollTo(row, QAbstractItemView::PositionAtTop);
    table.draw();
}

Timings tableViewTimings(Store& s, double rowHeight, double height) {
    Timings t;
    runQueued();
    QElapsedTimer timer;
    timer.start();
    NamesModel model;
    Letters letters;
    std::optional<benchsupport::BareTable> table;
    openTableFirstScreen(s, model, letters, table, rowHeight, height);
    t.firstScreenMs = benchsupport::elapsedMs(timer);
    runQueued();
    if (model.names.size() != kContacts) {
        std::fprintf(stderr, "the query gave %lld rows\n", (long long)model.names.size());
        std::exit(1);
    }
    timer.restart();
    for (const auto& letter : letters) {
        jumpTableToRow(*table, model.index(letter.second, 0));
        ++t.jumps;
    }
    t.jumpMs = t.jumps > 0 ? benchsupport::elapsedMs(timer) / t.jumps : 0;
    return t;
}

Store* gStore = nullptr;

void BM_ContactListOpenAndIndexJumpsAgainstQTableView(benchmark::State& state) {
    // A first pass of each warms the caches (fonts, the store's pages), then the measured one.
    Timings list = listTimings(*gStore);
    Timings table = tableViewTimings(*gStore, list.rowHeight, list.pageHeight);
    std::vector<double> listFirst, tableFirst;
    for (auto _ : state) {
        for (int pass = 0; pass < benchsupport::kFirstScreenPasses; ++pass) {
            list = listTimings(*gStore);
            table = tableViewTimings(*gStore, list.rowHeight, list.pageHeight);
            listFirst.push_back(list.firstScreenMs);
            tableFirst.push_back(table.firstScreenMs);
        }
    }
    const double listMs = benchsupport::median(listFirst);
    const double tableMs = benchsupport::median(tableFirst);
    benchsupport::reportAgainstTableView(state, "first_screen_ms", "first_screen", listMs, tableMs);
    benchsupport::reportAgainstTableView(state, "ms_per_jump", "per_jump", list.jumpMs, table.jumpMs);
    state.counters["list_jumps"] = list.jumps;
    state.counters["qtableview_jumps"] = table.jumps;
}
BENCHMARK(BM_ContactListOpenAndIndexJumpsAgainstQTableView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runScreenBenchmarks(argc, argv, gStore, fill);
}
