// The option screens driven through real taps, typing and swipes: the repeat count, the editable
// options list (adding through the alert, deleting around the marked row) and the client settings
// with their option lists; screenshots "diagnostics-repeat-count.png", "diagnostics-options-list.png",
// "diagnostics-client-settings.png" and "diagnostics-options-add-alert.png".
#include "DiagnosticsScreen.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/EASTestOptionScreens.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <QtWidgets/QLineEdit>
#include <functional>

namespace option_screens_test {

using namespace ui;
using diagnostics_screen::ScreenFixture;

// Records what the screens report back and pops them as the main screen does.
class Reports : public EASTestOptionsViewControllerDelegate,
                public EASTestClientOSSelectionViewControllerDelegate {
public:
    std::vector<std::pair<qint64, QStringList>> lists;
    std::vector<std::shared_ptr<EASTestSettings>> settings;
    void easTestOptionsViewControllerDidSelectedIndex(EASTestOptionsViewController& list, qint64 index,
                                                      const QStringList& entries) override {
        lists.emplace_back(index, entries);
        list.navigationController()->popViewControllerAnimated(false);
    }
    void
    clientOSSelectionViewControllerDidFinishWithSettings(EASTestClientOSSelectionViewController& screen,
                                                         const std::shared_ptr<EASTestSettings>& s) override {
        settings.push_back(s);
        screen.navigationController()->popViewControllerAnimated(false);
    }
};

class OptionScreens : public ScreenFixture {
public:
    void push(const std::shared_ptr<ViewController>& screen) {
        navigation->pushViewController(screen, false);
        window->layoutIfNeeded();
    }
    // The row marked with the screen's check mark, or -1.
    static qsizetype markedRow(TableView& table, qsizetype section = 0) {
        for (qsizetype row = 0; row < table.numberOfRowsInSection(section); ++row) {
            TableViewCell* cell = table.cellForRowAtIndexPath({section, row});
            if (cell && dynamic_cast<ImageView*>(cell->accessoryView().get()))
                return row;
        }
        return -1;
    }
    // A person's tap on what the window shows under that name or text.
    void tapOn(const QString& name) { ASSERT_TRUE(uitest::activate(*window, name)); }
    // The screen's painted back item (the tool's own image).
    void tapBack() { tapOn(u"EASTestBack"_qs); }
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

TEST_F(OptionScreens, RepeatCountMarksItsRowAndReportsTheLastChoice) {
    struct Case {
        qint64 count;
        qsizetype marked;
    };
    for (const Case& c : {Case{1, 0}, Case{7, 1}, Case{25, 5}, Case{40, -1}}) {
        std::vector<qint64> reported;
        auto screen = std::make_shared<EASTestRepeatCountViewController>(
            c.count, [&](qint64 n) { reported.push_back(n); });
        push(screen);
        TableView& table = *screen->tableView();
        ASSERT_EQ(table.numberOfRowsInSection(0), 6);
        EXPECT_EQ(table.cellForRowAtIndexPath({0, 3})->textLabel()->text(), u"15");
        EXPECT_EQ(markedRow(table), c.marked) << c.count;
        tapBack();
        EXPECT_EQ(reported, std::vector<qint64>{c.count}); // nothing chosen: the initial count
        navigation->popToRootViewControllerAnimated(false);
    }

    std::vector<qint64> reported;
    auto screen = std::make_shared<EASTestRepeatCountViewController>(5, [&](qint64 n) {
        reported.push_back(n);
        navigation->popViewControllerAnimated(false);
    });
    push(screen);
    EXPECT_EQ(navigation->navigationBar()->displayedTitle(), u"Repeat Count");
    tapOn(u"20"_qs);
    tapOn(u"15"_qs);
    EXPECT_EQ(markedRow(*screen->tableView()), 3);
    EXPECT_EQ(screen->repeatCount(), 15);
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow().has_value()); // deselected again
    saveScreenshot(QStringLiteral("diagnostics-repeat-count"));
    tapBack();
    EXPECT_EQ(reported, std::vector<qint64>{15});
    EXPECT_EQ(navigation->topViewController(), root.get());
}

TEST_F(OptionScreens, OptionsListAddsDeletesAndReportsItsEntries) {
    auto list = std::make_shared<EASTestOptionsViewController>(
        QStringLiteral("Device"), QStringList{u"iPhone"_qs, u"iPad"_qs, u"iPod"_qs, u"Pixel"_qs}, 2);
    list->setAddNewEntries(true);
    list->setDelegate(reports);
    push(list);
    TableView& table = *list->tableView();
    EXPECT_EQ(navigation->navigationBar()->displayedTitle(), u"Device");
    EXPECT_EQ(markedRow(table), 2);
    ASSERT_NE(list->addBarButtonItem(), nullptr);

    // Adding: a typed entry (trimmed) is appended, not selected; a blank one and Cancel add nothing.
    struct Add {
        QString typed;
        const char* button;
    };
    for (const Add& a : {Add{u"  Galaxy Tab  "_qs, "OK"}, Add{u"   "_qs, "OK"}, Add{u"Nexus"_qs, "Cancel"}}) {
        tapOn(u"EASTestOptionsAdd"_qs);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return dynamic_cast<AlertController*>(navigation->presentedViewController()); }));
        auto* alert = dynamic_cast<AlertController*>(navigation->presentedViewController());
        EXPECT_EQ(alert->title(), u"Add Device");
        EXPECT_TRUE(alert->message().isEmpty());
        ASSERT_EQ(alert->textFields().size(), 1u);
        if (a.typed == u"  Galaxy Tab  ")
            saveScreenshot(QStringLiteral("diagnostics-options-add-alert"));
        uitest::tap(*alert->textFields().front());
        QTest::keyClicks(alert->textFields().front()->editor(), a.typed);
        tapOn(QStringLiteral("AlertAction:") + QString::fromLatin1(a.button));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
        window->layoutIfNeeded();
    }
    EXPECT_EQ(list->entries(),
              (QStringList{u"iPhone"_qs, u"iPad"_qs, u"iPod"_qs, u"Pixel"_qs, u"Galaxy Tab"_qs}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 5);
    EXPECT_EQ(list->currentSelectedIndex(), 2);

    // The marked row cannot be deleted; a row above it can, and the same entry stays marked.
    EXPECT_FALSE(list->canEditRowAtIndexPath(table, {0, 2}));
    const QRectF row0 = table.convertRectToView(table.rectForRowAtIndexPath({0, 0}), nullptr);
    uitest::drag(*window, QPointF(row0.right() - 20, row0.center().y()),
                 QPointF(row0.left() + 40, row0.center().y()));
    window->layoutIfNeeded();
    ASSERT_EQ(table.swipedIndexPath(), std::optional<IndexPath>(IndexPath{0, 0}));
    uitest::tap(*table.cellForRowAtIndexPath({0, 0})->deleteConfirmationButton());
    window->layoutIfNeeded();
    EXPECT_EQ(list->entries().first(), u"iPad");
    EXPECT_EQ(list->currentSelectedIndex(), 1);
    EXPECT_EQ(list->entries().value(list->currentSelectedIndex()), u"iPod");
    EXPECT_EQ(markedRow(table), 1);

    // Choosing another row moves the mark; choosing the marked one changes nothing.
    tapOn(u"Galaxy Tab"_qs);
    tapOn(u"Galaxy Tab"_qs);
    EXPECT_EQ(list->currentSelectedIndex(), 3);
    EXPECT_EQ(markedRow(table), 3);
    saveScreenshot(QStringLiteral("diagnostics-options-list"));
    tapBack();
    ASSERT_EQ(reports->lists.size(), 1u);
    EXPECT_EQ(reports->lists[0].first, 3);
    EXPECT_EQ(reports->lists[0].second, list->entries());
}

TEST_F(OptionScreens, ReadOnlyListHasNoAddItemAndNoDeletion) {
    auto list = std::make_shared<EASTestOptionsViewController>(QStringLiteral("OS"),
                                                               QStringList{u"iOS"_qs, u"Android"_qs}, 0);
    push(list);
    EXPECT_EQ(list->addBarButtonItem(), nullptr);
    EXPECT_EQ(navigation->topViewController()->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_FALSE(list->canEditRowAtIndexPath(*list->tableView(), {0, 1}));
}

TEST_F(OptionScreens, ClientSettingsSwitchModesAndPickDetails) {
    auto settings = std::make_shared<EASTestSettings>();
    settings->iOSVersionsList = {u"9.3"_qs, u"10.2"_qs};
    settings->iOSDeviceList = {u"iPhone"_qs, u"iPad"_qs};
    settings->androidVersionsList = {u"6.0"_qs, u"7.1"_qs};
    settings->androidDeviceList = {u"Pixel"_qs, u"Galaxy"_qs};
    settings->currentiOSVersionIndex = 1;
    settings->currentAndroidDeviceIndex = 1;
    auto screen = std::make_shared<EASTestClientOSSelectionViewController>(settings, reports);
    push(screen);
    TableView& table = *screen->tableView();
    EXPECT_EQ(navigation->navigationBar()->displayedTitle(), u"Client Settings");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->textLabel()->text(), u"Automatic");
    EXPECT_EQ(markedRow(table, 0), 0);
    auto value = [&](qsizetype row) {
        return table.cellForRowAtIndexPath({1, row})->detailTextLabel()->text();
    };

    // Automatic: the device's own identity; the detail rows neither highlight nor open a list.
    EXPECT_EQ(value(0), EASTestSettings::defaultOS());
    EXPECT_EQ(value(2), EASTestSettings::defaultDeviceType());
    EXPECT_FALSE(screen->shouldHighlightRowAtIndexPath(table, {1, 0}));
    EXPECT_EQ(table.cellForRowAtIndexPath({1, 1})->accessoryType(), TableViewCellAccessoryType::None);
    tapOn(u"OS"_qs);
    EXPECT_EQ(navigation->topViewController(), screen.get());

    // Custom: the iOS values at their indexes, with disclosure.
    tapOn(u"Custom"_qs);
    EXPECT_EQ(settings->clientSelectionMode, 1);
    EXPECT_EQ(markedRow(table, 0), 1);
    EXPECT_EQ(value(0), u"iOS");
    EXPECT_EQ(value(1), u"10.2");
    EXPECT_EQ(value(2), u"iPhone");
    EXPECT_EQ(table.cellForRowAtIndexPath({1, 1})->accessoryType(),
              TableViewCellAccessoryType::DisclosureIndicator);
    saveScreenshot(QStringLiteral("diagnostics-client-settings"));

    // OS list: choosing Android switches the version and device rows to Android's lists.
    tapOn(u"OS"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<EASTestOptionsViewController*>(navigation->topViewController()); }));
    auto* os = dynamic_cast<EASTestOptionsViewController*>(navigation->topViewController());
    EXPECT_EQ(os->entries(), (QStringList{u"iOS"_qs, u"Android"_qs}));
    EXPECT_EQ(os->currentSelectedIndex(), 0);
    EXPECT_FALSE(os->addNewEntries());
    window->layoutIfNeeded();
    tapOn(u"Android"_qs);
    tapBack();
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == screen.get(); }));
    window->layoutIfNeeded();
    EXPECT_EQ(settings->clientPlatformType, 1u);
    EXPECT_EQ(value(0), u"Android");
    EXPECT_EQ(value(1), u"6.0");
    EXPECT_EQ(value(2), u"Galaxy");

    // Version list: an added version stays in the list even though another one is chosen.
    tapOn(u"Version"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<EASTestOptionsViewController*>(navigation->topViewController()); }));
    auto* versions = dynamic_cast<EASTestOptionsViewController*>(navigation->topViewController());
    EXPECT_TRUE(versions->addNewEntries());
    EXPECT_EQ(versions->windowTitle(), u"Version");
    tapOn(u"EASTestOptionsAdd"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<AlertController*>(navigation->presentedViewController()); }));
    auto* alert = dynamic_cast<AlertController*>(navigation->presentedViewController());
    window->layoutIfNeeded();
    uitest::tap(*alert->textFields().front());
    QTest::keyClicks(alert->textFields().front()->editor(), u"8.0"_qs);
    EXPECT_EQ(alert->textFields().front()->text(), u"8.0");
    tapOn(u"AlertAction:OK"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    window->layoutIfNeeded();
    tapOn(u"7.1"_qs);
    tapBack();
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == screen.get(); }));
    window->layoutIfNeeded();
    EXPECT_EQ(settings->androidVersionsList, (QStringList{u"6.0"_qs, u"7.1"_qs, u"8.0"_qs}));
    EXPECT_EQ(settings->currentAndroidVersionIndex, 1);
    EXPECT_EQ(value(1), u"7.1");
    EXPECT_EQ(settings->iOSVersionsList,
              (QStringList{u"9.3"_qs, u"10.2"_qs})); // the other platform's untouched

    // Back hands the same settings object over.
    tapBack();
    ASSERT_EQ(reports->settings.size(), 1u);
    EXPECT_EQ(reports->settings[0], settings);
}

// However a person leaves an option screen, its choice comes back: the painted back item (the tool's
// own image), the back keys the window maps (Alt+Left, a keyboard's Back key) and, should the item be
// missing, the navigation bar's own back button. Each way is tried on the repeat count, on the client
// settings and on an options list above them; each screen reports once and is gone.
TEST_F(OptionScreens, EveryWayOutHandsTheChoiceBack) {
    struct Way {
        const char* name;
        std::function<void(OptionScreens&, ViewController&)> leave;
    };
    const Way ways[] = {
        {"the painted back item", [](OptionScreens& t, ViewController&) { t.tapBack(); }},
        {"Alt+Left", [](OptionScreens& t,
                        ViewController&) { uitest::pressKey(*t.window, Qt::Key_Left, Qt::AltModifier); }},
        {"the Back key",
         [](OptionScreens& t, ViewController&) { uitest::pressKey(*t.window, Qt::Key_Back); }},
        {"the bar's own back button",
         [](OptionScreens& t, ViewController& screen) {
             screen.navigationItem().setLeftBarButtonItem(nullptr);
             t.window->layoutIfNeeded();
             t.tapOn(u"NavigationBarBackButton"_qs);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The repeat count, popped by its completion as the main screen does.
        std::vector<qint64> counts;
        auto repeat = std::make_shared<EASTestRepeatCountViewController>(1, [&](qint64 n) {
            counts.push_back(n);
            navigation->popViewControllerAnimated(false);
        });
        push(repeat);
        ASSERT_NE(repeat->backBarButtonItem(), nullptr) << "the application's back image";
        tapOn(u"10"_qs);
        way.leave(*this, *repeat);
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == root.get(); }));
        EXPECT_EQ(counts, std::vector<qint64>{10});

        // The client settings, and a device list pushed above them.
        auto settings = std::make_shared<EASTestSettings>();
        settings->iOSDeviceList = {u"iPhone"_qs, u"iPad"_qs};
        settings->iOSVersionsList = {u"10.2"_qs};
        reports->settings.clear();
        auto client = std::make_shared<EASTestClientOSSelectionViewController>(settings, reports);
        push(client);
        tapOn(u"Custom"_qs);
        tapOn(u"Device Type"_qs);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return dynamic_cast<EASTestOptionsViewController*>(navigation->topViewController()); }));
        auto* devices = navigation->topViewController();
        window->layoutIfNeeded();
        tapOn(u"iPad"_qs);
        way.leave(*this, *devices);
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == client.get(); }));
        window->layoutIfNeeded();
        EXPECT_EQ(settings->currentiOSDeviceIndex, 1);
        EXPECT_EQ(client->deviceTypeValue(), u"iPad"_qs);
        way.leave(*this, *client);
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == root.get(); }));
        ASSERT_EQ(reports->settings.size(), 1u);
        EXPECT_EQ(reports->settings[0]->clientSelectionMode, 1);
        EXPECT_EQ(reports->settings[0]->currentiOSDeviceIndex, 1);
    }
    // A back key on the navigation root goes nowhere.
    uitest::pressKey(*window, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(navigation->topViewController(), root.get());
}

} // namespace option_screens_test
