// The share sheet driven with taps: the application's activities before Copy, Save As… and Open
// With…, what is left out (excluded types, activities that cannot perform, services not given), the
// clipboard under the file's own MIME type, files saved where the panel says, the hand-over, the
// completion for each outcome, and the popover on the tablet. Screenshots in the four looks.
#include "ui/toolkit/ActivitySheet.h"

#include "ScreenHarness.h"
#include "ServiceFakes.h"
#include "TestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/PopoverControllerDelegate.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace activity_sheet_test {

using namespace ui;

namespace {

// An activity of the application acting on the object items (contact ids, say).
struct AttachActivity : Activity {
    QString activityType() const override { return u"vesquor.test.Attach"_qs; }
    QString activityTitle() const override { return u"Attach To Mail"_qs; }
    // One object item holding an int is enough, whatever else is shared. The mix from
    // contactItems() passes through its ids although it also holds a file; a list of files or a
    // lone text returns false, and the row is left out.
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) override {
        for (const auto& item : items)
            if (item.objectValue<int>())
                return true;
        return false;
    }
    // The same instance is offered by each sheet a test presents, so without the clear a second
    // preparation would append to the earlier ids. Items that hold no int are skipped and order is
    // kept: object 7, a file, object 9 gives {7, 9}.
    void prepareWithActivityItems(const std::vector<ActivityItem>& items) override {
        ids.clear();
        for (const auto& item : items)
            if (const int* id = item.objectValue<int>())
                ids.push_back(*id);
    }
    // Notes the presenter while the work runs, then reports the end itself; the test expects the
    // sheet's completion, with completed true, to follow from that call.
    void performActivity() override {
        performed = true;
        presenterSeen = presenter().get();
        activityDidFinish(true);
    }
    std::vector<int> ids;
    bool performed = false;
    // Not owned; compared with the presenting screen by address and not dereferenced.
    ViewController* presenterSeen = nullptr;
};

// What the completion handler was last told, copied out so it can be checked after the sheet has
// gone. An empty type with completed false is a sheet cancelled before an activity was chosen.
struct Outcome {
    QString type;
    bool completed = false;
    std::optional<fnd::Error> error;
};

// The fakes are shared with the sheets through pointers, so a test can change an answer on a fake
// between two sheets and read back afterwards what it was asked.
struct ShareSheet : uitest::ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // vCard.
        ASSERT_TRUE(folder.isValid());
        vcard = folder.filePath(u"1F7D.vcf"_qs);
        QFile file(vcard);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Opened without text mode, so the CRLF line ends reach the disk as written; the clipboard
        // check later compares these bytes exactly.
        file.write("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Sample;Anna\r\nEND:VCARD\r\n");
        // Closing flushes the buffered bytes, so the sheet reads a complete file.
        file.close();
        savePanel = std::make_shared<uitest::RecordingSavePanel>();
        handOver = std::make_shared<uitest::RecordingHandOver>();
        handOver->takes = {u"text/vcard"_qs};
        attach = std::make_shared<AttachActivity>();
    }
    // The sheet over the screen (in a navigation controller, as the screens present it).
    std::shared_ptr<ActivitySheet> present(std::vector<ActivityItem> items, QStringList excluded = {},
                                           bool services = true) {
        auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        show(navigation);
        screen = navigation->topViewController();
        // An empty Services takes the save panel and the hand-over away, and with them the Save
        // As… and Open With… rows.
        auto sheet = ActivitySheet::create(std::move(items), {attach},
                                           services ? ActivitySheet::Services{savePanel, handOver}
                                                    : ActivitySheet::Services{});
        sheet->setExcludedActivityTypes(excluded);
        // The handler writes into the fixture through this, so it must not run after the fixture
        // is destroyed. It replaces the earlier outcome.
        sheet->setCompletionWithItemsHandler([this](const QString& type, bool completed,
                                                    const std::vector<ActivityItem>&,
                                                    const std::optional<fnd::Error>& error) {
            outcome = Outcome{type, completed, error};
        });
        sheet->present(*screen);
        // Tests for the action sheet first, since it may not exist yet, then waits for full
        // opacity so that taps come after the fade. EXPECT is used because ASSERT cannot stand in
        // a function that returns a value.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return sheet->actionSheet() && sheet->actionSheet()->alpha() == 1.0; }));
        // choose() dereferences the cell of a row, so the table has to be laid out first.
        window->layoutIfNeeded();
        return sheet;
    }
    // Reads the actions behind the rows and not the cells, so a row need not be visible to be
    // counted. The sheet must already be presented.
    QStringList titles(ActivitySheet& sheet) {
        QStringList out;
        TableView* table = sheet.actionSheet()->tableView();
        for (qsizetype r = 0; r < table->numberOfRowsInSection(0); ++r)
            out << sheet.actionSheet()->customActionForIndexPath({0, r})->title;
        return out;
    }
    // Taps the first row with this title. A missing title is recorded as a failure without ending
    // the test, so the caller's wait for an outcome then runs out as well.
    void choose(ActivitySheet& sheet, const QString& title) {
        TableView* table = sheet.actionSheet()->tableView();
        for (qsizetype r = 0; r < table->numberOfRowsInSection(0); ++r)
            if (sheet.actionSheet()->customActionForIndexPath({0, r})->title == title) {
                // Returns straight after the tap, because the tap may close the sheet and the
                // table should not be read after that.
                uitest::tap(*table->cellForRowAtIndexPath({0, r}));
                return;
            }
        ADD_FAILURE() << "no row " << title.toStdString();
    }
    // The file stands between two ids, which checks at once that the activity skips it and that
    // the order of the ids is kept.
    std::vector<ActivityItem> contactItems() {
        return {ActivityItem::object(7), ActivityItem::file(vcard), ActivityItem::object(9)};
    }

    // Declared first and so destroyed last of these members; its destructor removes the folder
    // with the vCard and the saved copies.
    QTemporaryDir folder;
    QString vcard;
    std::shared_ptr<uitest::RecordingSavePanel> savePanel;
    std::shared_ptr<uitest::RecordingHandOver> handOver;
    std::shared_ptr<AttachActivity> attach;
    // Not owned; the top controller from the latest present() call, and null until then.
    ViewController* screen = nullptr;
    // Empty until the handler runs. Reset it before showing another sheet, or the wait for an
    // outcome ends at once with the old one.
    std::optional<Outcome> outcome;
};

} // namespace

TEST_F(ShareSheet, OffersWhatCanPerformLessTheExcludedAndWhatHasNoService) {
    const struct {
        std::vector<ActivityItem> items;
        QStringList excluded;
        bool services;
        QStringList expected;
    } cases[] = {
        {contactItems(), {}, true, {u"Attach To Mail"_qs, u"Copy"_qs, u"Save As…"_qs, u"Open With…"_qs}},
        {contactItems(),
         {QString::fromUtf16(kActivityTypeSaveToFile)},
         true,
         {u"Attach To Mail"_qs, u"Copy"_qs, u"Open With…"_qs}},
        {contactItems(), {}, false, {u"Attach To Mail"_qs, u"Copy"_qs}},
        // Two files: nothing opens two at once; a text alone: no file to save.
        {{ActivityItem::file(vcard), ActivityItem::file(vcard)}, {}, true, {u"Copy"_qs, u"Save As…"_qs}},
        {{ActivityItem::text(u"hello"_qs)}, {}, true, {u"Copy"_qs}},
    };
    for (const auto& c : cases) {
        auto sheet = present(c.items, c.excluded, c.services);
        EXPECT_EQ(titles(*sheet), c.expected);
        // No wait follows, so the completion has to have run by the time this call returns.
        sheet->actionSheet()->cancelActionSheet();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->type, QString());
        EXPECT_FALSE(outcome->completed);
        // Keeps the next case from passing on this case's outcome.
        outcome.reset();
    }
}

TEST_F(ShareSheet, EachActivityDoesItsWorkAndCompletesOnce) {
    // The application's activity gets the object items and the presenting screen.
    auto sheet = present(contactItems());
    choose(*sheet, u"Attach To Mail"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->type, u"vesquor.test.Attach"_qs);
    EXPECT_TRUE(outcome->completed);
    EXPECT_EQ(attach->ids, (std::vector<int>{7, 9}));
    EXPECT_EQ(attach->presenterSeen, screen);
    // The test still holds the sheet, so its state can be asked after the completion.
    EXPECT_FALSE(sheet->isPresented());

    // Copy: the vCard under its MIME type and as a file link.
    outcome.reset();
    // The clipboard is shared by the whole process; clearing it ensures that what is found below
    // was put there by this copy.
    QGuiApplication::clipboard()->clear();
    sheet = present(contactItems());
    choose(*sheet, u"Copy"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->type, QString::fromUtf16(kActivityTypeCopyToPasteboard));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->data(u"text/vcard"_qs),
              QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Sample;Anna\r\nEND:VCARD\r\n"));
    EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(vcard)});

    // Save As…: under the name the panel says; a cancelled panel completes as not done.
    const struct {
        std::optional<QString> answer;
        bool completed;
    } saves[] = {{folder.filePath(u"Anna Sample.vcf"_qs), true}, {std::nullopt, false}};
    for (const auto& save : saves) {
        outcome.reset();
        // Set before the sheet is shown, one answer per round; nullopt plays the cancelled panel,
        // which leaves no file to read back.
        savePanel->answers = {save.answer};
        sheet = present(contactItems());
        choose(*sheet, u"Save As…"_qs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->type, QString::fromUtf16(kActivityTypeSaveToFile));
        EXPECT_EQ(outcome->completed, save.completed);
        if (save.answer) {
            QFile saved(*save.answer);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_TRUE(saved.readAll().startsWith("BEGIN:VCARD"));
        }
    }
    // The panel was asked in both rounds, the cancelled one included, and was offered the source
    // file's name, not the name it answered with.
    EXPECT_EQ(savePanel->asked, (QStringList{u"Save As…: 1F7D.vcf"_qs, u"Save As…: 1F7D.vcf"_qs}));

    // Open With…: the file and its type through the hand-over; a failed hand-over is not done.
    for (bool succeeds : {true, false}) {
        outcome.reset();
        handOver->succeeds = succeeds;
        sheet = present(contactItems());
        choose(*sheet, u"Open With…"_qs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->type, QString::fromUtf16(kActivityTypeOpenWith));
        EXPECT_EQ(outcome->completed, succeeds);
    }
    // Type, path and name as the fake notes them. The list holds two equal entries because the
    // failed hand-over is noted as well.
    const QString handed = u"text/vcard "_qs + vcard + u" as 1F7D.vcf"_qs;
    EXPECT_EQ(handOver->handed, (QStringList{handed, handed}));
}

TEST_F(ShareSheet, AFileThatCannotBeReadFailsTheCopyWithAnError) {
    // The file was never created. Copy is still expected among the rows, so the missing file shows
    // up when the copy runs and not when the sheet is built.
    auto sheet = present({ActivityItem::file(folder.filePath(u"gone.vcf"_qs))});
    choose(*sheet, u"Copy"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->completed);
    // Stops here when there is no error, as the next line dereferences it.
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->localizedDescription().contains(u"gone.vcf"_qs));
}

TEST_F(ShareSheet, OnTheTabletItHangsFromItsAnchorAndATapOutsideCancels) {
    // The look comes before the screen is built, since the idiom decides that the sheet becomes a
    // popover.
    useLook({UserInterfaceIdiom::Pad, false, false});
    auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    auto shareItem = BarButtonItem::withTitle(u"Share"_qs, BarButtonItemStyle::Plain, {});
    navigation->topViewController()->navigationItem().setRightBarButtonItem(shareItem);
    show(navigation);
    // Built by hand because present() has no step for the anchor, which must be set before the
    // sheet is shown.
    auto sheet = ActivitySheet::create(contactItems(), {attach}, {savePanel, handOver});
    bool dismissedByUser = false;
    auto anchor = ::PopoverControllerDelegate::delegateForBarButtonItem(shareItem);
    anchor->onPopoverDismissBlock = [&] { dismissedByUser = true; };
    sheet->setPopoverAnchor(anchor);
    sheet->setCompletionWithItemsHandler([&](const QString& type, bool completed, const auto&, const auto&) {
        outcome = Outcome{type, completed, std::nullopt};
    });
    std::weak_ptr<::PopoverControllerDelegate> weakAnchor = anchor;
    // Drops the test's own reference, so that the weak pointer tells whether the sheet is holding
    // the anchor.
    anchor.reset();
    sheet->present(*navigation->topViewController());
    ASSERT_NE(sheet->actionSheet(), nullptr);
    ASSERT_NE(sheet->actionSheet()->popoverController(), nullptr);
    EXPECT_FALSE(weakAnchor.expired()) << "the sheet keeps its anchor while it shows";
    window->layoutIfNeeded();
    saveScreenshot(u"share_sheet_tablet"_qs);
    // The popover hangs from the right bar button, so a point near the left edge and far below the
    // bar falls outside it.
    uitest::tapAt(*window, QPointF(100, 600));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->type, QString());
    EXPECT_FALSE(outcome->completed);
    EXPECT_TRUE(dismissedByUser);
    // The sheet itself is still alive here, so the expiry shows that it released the anchor and
    // not merely that it was destroyed.
    EXPECT_TRUE(weakAnchor.expired()) << "and lets it go once done";

    // An activity's own sheet hangs from the same place: the hand-over is given the anchor.
    outcome.reset();
    sheet = ActivitySheet::create(contactItems(), {attach}, {savePanel, handOver});
    // This time the test keeps its reference, so the address compared at the end belongs to a live
    // anchor.
    anchor = ::PopoverControllerDelegate::delegateForBarButtonItem(shareItem);
    sheet->setPopoverAnchor(anchor);
    sheet->setCompletionWithItemsHandler([&](const QString& type, bool completed, const auto&, const auto&) {
        outcome = Outcome{type, completed, std::nullopt};
    });
    sheet->present(*navigation->topViewController());
    window->layoutIfNeeded();
    choose(*sheet, u"Open With…"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->type, QString::fromUtf16(kActivityTypeOpenWith));
    EXPECT_EQ(handOver->lastAnchor, anchor.get());
}

TEST_F(ShareSheet, ScreenshotsOnThePhone) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        if (look.idiom != UserInterfaceIdiom::Phone)
            continue;
        useLook(look);
        auto sheet = present(contactItems());
        saveScreenshot(u"share_sheet_"_qs + look.name());
        // Closes this sheet before the next look is applied.
        sheet->actionSheet()->cancelActionSheet();
    }
}

} // namespace activity_sheet_test
