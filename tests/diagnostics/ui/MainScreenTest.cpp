// The diagnostics tool's main screen driven with real Qt events offscreen: typing server rows, their
// probe states and information rows, duplicates, deletion that keeps each row's state with its
// server, Reset while probes run, the run over the rows (repeat count, a failed row does not stop
// it), the client identity and the enabled states of Diagnose and Reset, cells reused from row to
// row; with screenshots. The screen is given a recording probe (no sockets: nothing answers unless
// scripted, as no server does on this machine's network) and fixed policies (an unmanaged install
// unless a test sets one).
#include "../screens/DiagnosticsScreen.h"
#include "ScriptedDriver.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/EASTestOptionScreens.h"
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtWidgets/QLineEdit>
#include <set>

namespace main_screen_test {

using namespace Qt::StringLiterals;

using scripted_driver::FixedPolicies;
using scripted_driver::RecordingProbe;
using scripted_driver::ScriptedDriver;
using Probe = EASTestMainViewController::ProbeState;

struct MainScreen : ::testing::Test {
    void SetUp() override {
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        EASProgressOverlay::install();
        driver = std::make_shared<ScriptedDriver>();
        probe = std::make_shared<RecordingProbe>();
        policies = std::make_shared<FixedPolicies>();
        screen = std::make_shared<EASTestMainViewController>(driver, probe, policies);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 812));
        navigation = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        EASProgressOverlay::dismissGlobalHud();
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        navigation->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents();
        testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); });
        navigation.reset();
        screen.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }

    ui::TableView& table() { return *screen->tableView(); }
    ui::TextField& credential(qsizetype row) {
        TextFieldCell& cell =
            row == 0 ? screen->usernameCell() : (row == 1 ? screen->domainCell() : screen->passwordCell());
        return *cell.textField();
    }
    // Taps the field and types the text as keys.
    void type(ui::TextField& field, const QString& text) {
        window->layoutIfNeeded();
        uitest::tap(field);
        uitest::typeText(field.editor(), text);
    }
    void typeCredentials() {
        type(credential(0), QStringLiteral("alice"));
        type(credential(1), QStringLiteral("EXAMPLE"));
        type(credential(2), QStringLiteral("secret"));
    }
    // Types an address into the input row and presses return.
    void addServer(const QString& address) {
        ui::TextField* input = screen->serverTextFieldAtRow(screen->serverCount());
        ASSERT_NE(input, nullptr);
        type(*input, address);
        QTest::keyClick(input->editor(), Qt::Key_Return);
        window->layoutIfNeeded();
    }
    ui::Button* infoButtonOfRow(qsizetype row) {
        ui::TextField* field = screen->serverTextFieldAtRow(row);
        return field ? dynamic_cast<ui::Button*>(field->rightView().get()) : nullptr;
    }
    // The alert presented over the screen (waited for: alerts come on a later turn), as
    // "title|message"; empty when none came. Dismisses it.
    QString takeAlert() {
        ui::AlertController* alert = nullptr;
        testsupport::waitUntil(
            [&] {
                alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
                return alert != nullptr;
            },
            2);
        if (!alert)
            return {};
        const QString text = alert->title() + u"|" + alert->message();
        navigation->dismissViewControllerAnimated(false);
        return text;
    }
    QImage saveScreenshot(const QString& name) { return uitest::saveScreenshot(*window, name); }
    // A person's tap on what the window shows under that name or text.
    void tapOn(const QString& name) { ASSERT_TRUE(uitest::activate(*window, name)); }
    // Scrolls the table until the row shows, as a person scrolls to it.
    void scrollTo(qsizetype section, qsizetype row) {
        table().scrollToRowAtIndexPath(ui::IndexPath{section, row}, ui::TableViewScrollPosition::Middle,
                                       false);
        window->layoutIfNeeded();
    }
    // Waits until the navigation holds `depth` screens.
    void waitForDepth(size_t depth) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() == depth; }));
        window->layoutIfNeeded();
    }

    std::shared_ptr<ScriptedDriver> driver;
    std::shared_ptr<RecordingProbe> probe;
    std::shared_ptr<FixedPolicies> policies;
    std::shared_ptr<EASTestMainViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// An unmanaged launch: six sections, only the input row, Diagnose disabled until a server row and
// full credentials exist; the keys of the screen's texts are shown as they are.
TEST_F(MainScreen, LaunchStateAndDiagnoseEnabling) {
    ASSERT_EQ(table().numberOfSections(), 6);
    EXPECT_EQ(table().numberOfRowsInSection(0), 1);
    EXPECT_EQ(table().numberOfRowsInSection(1), 3);
    EXPECT_EQ(table().numberOfRowsInSection(3), 3);
    EXPECT_EQ(screen->servers(), QStringList{u"##EMPTY_CELL##"_qs});
    EXPECT_FALSE(screen->isDiagnoseEnabled());
    EXPECT_FALSE(screen->diagnoseButtonItem().isEnabled());
    EXPECT_FALSE(screen->isResetEnabled());
    EXPECT_EQ(screen->title(), u"Server Test"_qs) << "the string table's text for \"EAS Test\"";

    typeCredentials();
    EXPECT_FALSE(screen->isDiagnoseEnabled()) << "no server row yet";
    EXPECT_TRUE(screen->isResetEnabled()) << "credentials differ from the launch values";
    addServer(u"127.0.0.1:1"_qs);
    ASSERT_EQ(screen->serverCount(), 1);
    EXPECT_FALSE(screen->isDiagnoseEnabled()) << "its probe runs";
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));
    EXPECT_TRUE(screen->isDiagnoseEnabled());
    // An empty domain fails the credential test although its placeholder calls it optional.
    credential(1).setText(QString());
    type(credential(1), QString());
    QTest::keyClick(credential(1).editor(), Qt::Key_A);
    QTest::keyClick(credential(1).editor(), Qt::Key_Backspace);
    EXPECT_FALSE(screen->isDiagnoseEnabled());
}

// Return in the input row adds the row above a fresh input row and probes it; a row whose probe
// failed turns red with an information button whose row lists the recommendations; a second tap
// closes it; an address another row holds (any case) is refused with the row's number.
TEST_F(MainScreen, TypedRowsProbeStatesInformationRowsAndDuplicates) {
    typeCredentials();
    addServer(u"127.0.0.1:1"_qs);
    ASSERT_EQ(screen->servers(), (QStringList{u"127.0.0.1:1"_qs, u"##EMPTY_CELL##"_qs}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->probeStateAtRow(0) == Probe::Failed; }, 60));
    EXPECT_EQ(screen->semaphoreValue(), 0);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->serverTextFieldAtRow(0)->textColor(), QColor(Qt::red));
    EXPECT_TRUE(screen->serverTextFieldAtRow(1)->text().isEmpty());

    ui::Button* info = infoButtonOfRow(0);
    ASSERT_NE(info, nullptr);
    uitest::tap(*info);
    ASSERT_EQ(screen->infoOpenedForRow(), std::optional<qsizetype>(0));
    EXPECT_EQ(table().numberOfRowsInSection(0), 3);
    ui::TableViewCell* infoCell = table().cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_NE(infoCell, nullptr);
    EXPECT_EQ(infoCell->textLabel()->text(), u"Connectivity check failed.\n"_qs);
    const QString detail = infoCell->detailTextLabel()->text();
    EXPECT_TRUE(
        detail.startsWith(u"Recommendations:\n\n1. Please ensure that the server 127.0.0.1:1 is a valid "
                          u"ActiveSync Server.\n2. Please ensure that the server 127.0.0.1:1 is in "
                          u"proper format."_qs))
        << detail.toStdString();
    EXPECT_GT(screen->infoCellSize(), 44);
    EXPECT_EQ(table().rectForRowAtIndexPath(ui::IndexPath{0, 1}).height(), screen->infoCellSize());
    saveScreenshot(u"diagnostics-main-failed-row-info"_qs);

    // Rows added below an open information row go below it; the information row stays with its
    // server.
    addServer(u"MAIL.example.test"_qs);
    EXPECT_EQ(screen->infoOpenedForRow(), std::nullopt) << "a commit closes the information row";
    addServer(u"mail.EXAMPLE.test"_qs);
    EXPECT_EQ(screen->serverCount(), 2);
    EXPECT_EQ(takeAlert(), u"Duplicate Server address|Added Server addressess already present in row 2."_qs);

    uitest::tap(*infoButtonOfRow(0));
    ASSERT_EQ(screen->infoOpenedForRow(), std::optional<qsizetype>(0));
    uitest::tap(*infoButtonOfRow(0));
    EXPECT_EQ(screen->infoOpenedForRow(), std::nullopt);
    EXPECT_EQ(table().numberOfRowsInSection(0), 3);
}

// Deleting a row above others keeps every state with its own server: the information row, the
// probe state and the text colours move up with their rows; a probing row cannot be swiped.
TEST_F(MainScreen, StatesFollowTheirRowsWhenRowsAreDeleted) {
    typeCredentials();
    addServer(u"first.invalid"_qs);
    addServer(u"127.0.0.1:1"_qs);
    addServer(u"alice@example.test"_qs);
    ASSERT_EQ(screen->serverCount(), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    EXPECT_EQ(screen->probeStateAtRow(2), Probe::Answered) << "e-mail addresses are not probed";
    ASSERT_EQ(screen->probeStateAtRow(1), Probe::Failed);
    uitest::tap(*infoButtonOfRow(1));
    ASSERT_EQ(screen->infoOpenedForRow(), std::optional<qsizetype>(1));

    // A swipe deletes the first row while the information row of the second is open: the
    // information row, the probe states and the colours move up with their servers.
    EXPECT_FALSE(screen->canEditRowAtIndexPath(table(), ui::IndexPath{0, 1}))
        << "its information row is open";
    EXPECT_FALSE(screen->canEditRowAtIndexPath(table(), ui::IndexPath{0, 2})) << "the information row";
    EXPECT_FALSE(screen->canEditRowAtIndexPath(table(), ui::IndexPath{0, 4})) << "the input row";
    ASSERT_TRUE(screen->canEditRowAtIndexPath(table(), ui::IndexPath{0, 0}));
    table().showDeleteConfirmationForRowAtIndexPath(ui::IndexPath{0, 0});
    window->layoutIfNeeded();
    ui::TableViewCell* swiped = table().cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_TRUE(swiped && swiped->deleteConfirmationButton());
    uitest::tap(*swiped->deleteConfirmationButton());
    window->layoutIfNeeded();
    ASSERT_EQ(screen->servers(),
              (QStringList{u"127.0.0.1:1"_qs, u"alice@example.test"_qs, u"##EMPTY_CELL##"_qs}));
    EXPECT_EQ(screen->infoOpenedForRow(), std::optional<qsizetype>(0));
    EXPECT_EQ(table().numberOfRowsInSection(0), 4);
    ui::TableViewCell* infoCell = table().cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_NE(infoCell, nullptr);
    EXPECT_TRUE(infoCell->detailTextLabel()->text().contains(u"127.0.0.1:1"_qs));
    EXPECT_EQ(screen->probeStateAtRow(0), Probe::Failed);
    EXPECT_EQ(screen->probeStateAtRow(1), Probe::Answered);
    EXPECT_EQ(screen->serverTextFieldAtRow(0)->textColor(), QColor(Qt::red));
    EXPECT_EQ(screen->serverTextFieldAtRow(1)->textColor(), EASTestExt::easTestGenericColor());

    // Emptying a row and leaving it deletes it (the commit closes the information row first).
    ui::TextField* first = screen->serverTextFieldAtRow(0);
    uitest::tap(*first);
    first->editor()->selectAll();
    QTest::keyClick(first->editor(), Qt::Key_Backspace);
    first->resignFirstResponder();
    window->layoutIfNeeded();
    EXPECT_EQ(screen->servers(), (QStringList{u"alice@example.test"_qs, u"##EMPTY_CELL##"_qs}));
    EXPECT_EQ(screen->infoOpenedForRow(), std::nullopt);
    EXPECT_EQ(screen->probeStateAtRow(0), Probe::Answered);
    EXPECT_EQ(table().numberOfRowsInSection(0), 2);
    EXPECT_EQ(screen->serverTextFieldAtRow(0)->text(), u"alice@example.test"_qs);
}

// The server rows' cells are reused: after a reload the rows show in the cells they had, each
// configured from its own row (a failed row's red text and information button, an answered row's
// accent colour and check mark, the input row empty and plain), nothing carried over from the row a
// cell showed before. The information row's height follows the table's width.
TEST_F(MainScreen, ServerCellsAreReusedAndShowTheirOwnRows) {
    typeCredentials();
    addServer(u"127.0.0.1:1"_qs);
    addServer(u"alice@example.test"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->probeStateAtRow(0) == Probe::Failed; }, 60));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    window->layoutIfNeeded();
    const auto cellsOfServerRows = [&] {
        std::set<ui::TableViewCell*> cells;
        for (qsizetype row = 0; row < table().numberOfRowsInSection(0); ++row)
            cells.insert(table().cellForRowAtIndexPath(ui::IndexPath{0, row}));
        return cells;
    };
    const std::set<ui::TableViewCell*> before = cellsOfServerRows();
    // The input row's cell comes back for the failed row: reversed order makes cells change rows.
    for (int i = 0; i < 2; ++i) {
        table().reloadData();
        window->layoutIfNeeded();
    }
    EXPECT_EQ(cellsOfServerRows(), before) << "the reloaded rows take the queued cells";
    struct Case {
        qsizetype row;
        QString text;
        QColor color;
        bool infoButton;
        bool checkMark;
    };
    const Case cases[] = {
        {0, u"127.0.0.1:1"_qs, EASTestExt::serverRowFailedColor(), true, false},
        {1, u"alice@example.test"_qs, EASTestExt::easTestGenericColor(), false, true},
        {2, QString(), EASTestExt::serverRowTextColor(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ui::TextField* field = screen->serverTextFieldAtRow(c.row);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->textColor(), c.color);
        EXPECT_EQ(dynamic_cast<ui::Button*>(field->rightView().get()) != nullptr, c.infoButton);
        EXPECT_EQ(dynamic_cast<ui::ImageView*>(field->rightView().get()) != nullptr, c.checkMark);
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(field->backgroundColor(), EASTestExt::serverRowBackground());
    }

    uitest::tap(*infoButtonOfRow(0));
    window->layoutIfNeeded();
    const double narrow = screen->infoCellSize();
    EXPECT_EQ(table().rectForRowAtIndexPath(ui::IndexPath{0, 1}).height(), narrow);
    window->setFrame(QRectF(0, 0, 768, 1024));
    table().reloadData();
    window->layoutIfNeeded();
    EXPECT_LT(screen->infoCellSize(), narrow) << "wider rows wrap less";
    EXPECT_EQ(table().rectForRowAtIndexPath(ui::IndexPath{0, 1}).height(), screen->infoCellSize());
    saveScreenshot(u"diagnostics-main-failed-row-info-tablet-width"_qs);
}

// Each row is probed once in its ASCII form through the probe the screen was given (e-mail
// addresses are not probed); the state each row shows is its own probe's, and the run tests an
// address typed without a scheme with the scheme its probe answered with.
TEST_F(MainScreen, RowsAreProbedThroughTheGivenProbeAndTheRunUsesTheirSchemes) {
    probe->script = [](const QString& address) -> std::optional<QString> {
        if (address == u"a.example.test"_qs)
            return u"http"_qs;
        if (address == u"mail.xn--bcher-kva.test"_qs)
            return u"https"_qs;
        return std::nullopt;
    };
    typeCredentials();
    addServer(u"a.example.test"_qs);
    addServer(u"mail.bücher.test"_qs);
    addServer(u"c.example.test"_qs);
    addServer(u"alice@example.test"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 10));
    EXPECT_EQ(probe->probed(),
              (QStringList{u"a.example.test"_qs, u"mail.xn--bcher-kva.test"_qs, u"c.example.test"_qs}));
    const Probe states[] = {Probe::Answered, Probe::Answered, Probe::Failed, Probe::Answered};
    for (qsizetype row = 0; row < 4; ++row)
        EXPECT_EQ(screen->probeStateAtRow(row), states[row]) << row;
    tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 10));
    EXPECT_EQ(driver->tested(),
              (QStringList{u"http://a.example.test"_qs, u"https://mail.xn--bcher-kva.test"_qs,
                           u"c.example.test"_qs, u"alice@example.test"_qs}));
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
}

// The policies the screen is given shape it: the managed logon name and mail domain fill the
// credentials, client-certificate authentication makes them optional (Diagnose needs no password),
// and a tunnelled install without accept-all adds its two recommendations to the information row.
TEST_F(MainScreen, ThePoliciesItIsGivenShapeCredentialsDiagnoseAndRecommendations) {
    policies->userName = u"bob"_qs;
    policies->domain = u"CORP"_qs;
    policies->clientCertAuthentication = true;
    policies->tunneled = true;
    screen = std::make_shared<EASTestMainViewController>(driver, probe, policies);
    navigation = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    EXPECT_EQ(credential(0).text(), u"bob"_qs);
    EXPECT_EQ(credential(1).text(), u"CORP"_qs);
    EXPECT_EQ(credential(2).placeholder(), u"Optional"_qs);

    addServer(u"127.0.0.1:1"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->probeStateAtRow(0) == Probe::Failed; }, 10));
    EXPECT_TRUE(screen->isDiagnoseEnabled()) << "no password needed";
    uitest::tap(*infoButtonOfRow(0));
    ui::TableViewCell* infoCell = table().cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_NE(infoCell, nullptr);
    const QString detail = infoCell->detailTextLabel()->text();
    EXPECT_TRUE(detail.contains(u"\n3. Ensure that Relay Pass Bureau is properly configured"_qs))
        << detail.toStdString();
    EXPECT_TRUE(detail.endsWith(
        u"\n4. Ensure that the ZUL Policy \"Accept All SSL certificates has been turned ON.\""_qs))
        << detail.toStdString();
    EXPECT_EQ(table().rectForRowAtIndexPath(ui::IndexPath{0, 1}).height(), screen->infoCellSize());
    saveScreenshot(u"diagnostics-main-tunnelled-recommendations"_qs);
}

// Diagnose found by its object name and tapped: the alerts of a list without servers and of missing
// credentials; then each row runs up to the repeat count while it passes, a failing row is recorded
// and the run goes on.
TEST_F(MainScreen, DiagnoseRunsEveryRowUpToTheRepeatCount) {
    // Disabled buttons do not act: the alerts are reached through the action itself.
    screen->onTriggeringAllServerTest();
    EXPECT_EQ(takeAlert(), u"Empty Server list|Please enter a server address."_qs);
    addServer(u"a.example.test"_qs);
    addServer(u"b.example.test"_qs);
    addServer(u"c.example.test"_qs);
    screen->onTriggeringAllServerTest();
    EXPECT_EQ(takeAlert(), u"Missing credentials|Some credentials are not filled."_qs);
    EXPECT_TRUE(driver->tested().isEmpty());

    typeCredentials();
    screen->setCurrentRepeatCount(3);
    driver->script = [](const QString& address, int run) { return !(address.startsWith(u'b') && run == 1); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));
    ASSERT_TRUE(screen->diagnoseButtonItem().isEnabled());
    tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    ASSERT_TRUE(testsupport::waitUntil([&] { return driver->tested().size() == 8; }, 10));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->currentServerUnderTest(); }));
    EXPECT_EQ(driver->tested(), (QStringList{u"a.example.test"_qs, u"a.example.test"_qs, u"a.example.test"_qs,
                                             u"b.example.test"_qs, u"b.example.test"_qs, u"c.example.test"_qs,
                                             u"c.example.test"_qs, u"c.example.test"_qs}));
    const auto passed = screen->serverTestsPassed();
    const auto failed = screen->serverTestsFailed();
    EXPECT_EQ(passed.size(), 3u);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.begin()->first, 1);
    EXPECT_EQ(failed.begin()->second->appWarnings, 2u) << "the driver's warnings are copied in";
    EXPECT_EQ(driver->servers(), screen->servers());
    EXPECT_EQ(driver->caller(), screen);
    // Only the user name and domain are kept.
    const auto stored = EASTestStorageManager::credentials();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"EASTestUsername"_qs).toString(), u"alice"_qs);
    EXPECT_EQ(stored->value(u"EASTestDomain"_qs).toString(), u"EXAMPLE"_qs);
    EXPECT_FALSE(stored->contains(u"EASTestPassword"_qs));

    // The report screen comes over the main screen with the run's results.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    EXPECT_NE(dynamic_cast<ui::NavigationController*>(navigation->presentedViewController()), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
}

// A row edited and then swiped away leaves nothing pending: Diagnose probes no row that is gone and
// tests the rows that remain.
TEST_F(MainScreen, ARowDeletedWhilePendingIsNeitherProbedNorTested) {
    typeCredentials();
    addServer(u"a.example.test"_qs);
    addServer(u"b.example.test"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));
    type(*screen->serverTextFieldAtRow(1), u"x"_qs);
    ASSERT_TRUE(screen->isPendingAtRow(1));
    ASSERT_TRUE(screen->canEditRowAtIndexPath(table(), ui::IndexPath{0, 1}));
    table().showDeleteConfirmationForRowAtIndexPath(ui::IndexPath{0, 1});
    window->layoutIfNeeded();
    ui::TableViewCell* swiped = table().cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_TRUE(swiped && swiped->deleteConfirmationButton());
    uitest::tap(*swiped->deleteConfirmationButton());
    ASSERT_EQ(screen->servers(), (QStringList{u"a.example.test"_qs, u"##EMPTY_CELL##"_qs}));
    tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    EXPECT_EQ(screen->semaphoreValue(), 0) << "no probe for the deleted row";
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 10));
    EXPECT_EQ(driver->tested(), QStringList{u"a.example.test"_qs});
}

// A text that cannot be an address is refused when its row is committed: an alert names the
// problem, the text stays in the field for correction and nothing is added or probed; leaving the
// field does not repeat the alert, Diagnose does (and does not run). Corrected texts are added, and
// international names reach the driver in their ASCII (IDNA) form, also an e-mail address's domain.
TEST_F(MainScreen, TextsThatCannotBeAddressesAreRefusedWithTheProblemNamed) {
    typeCredentials();
    struct Case {
        QString typed;
        QString named;
    };
    const Case cases[] = {
        {u"htp:/x y"_qs, u"it contains spaces."_qs},
        {u"htp:/x"_qs, u"only http:// and https:// addresses can be tested."_qs},
        {u"mail.exa$mple.test"_qs, u"the character \"$\" cannot be part of it."_qs},
        {u"mail.example.test:99999"_qs, u"the port must be a number from 1 to 65535."_qs},
        {u"alice@localhost"_qs, u"\"localhost\" is not a valid mail domain."_qs},
    };
    ui::TextField* input = screen->serverTextFieldAtRow(0);
    ASSERT_NE(input, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(*input, c.typed);
        QTest::keyClick(input->editor(), Qt::Key_Return);
        window->layoutIfNeeded();
        if (c.typed == cases[0].typed) {
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return dynamic_cast<ui::AlertController*>(navigation->presentedViewController()) != nullptr;
            }));
            saveScreenshot(u"diagnostics-main-invalid-address"_qs);
        }
        EXPECT_EQ(takeAlert(), u"Invalid Server Address|\""_qs + c.typed +
                                   u"\" cannot be a server or e-mail address: "_qs + c.named +
                                   u" Correct it and try again."_qs);
        EXPECT_EQ(screen->servers(), QStringList{u"##EMPTY_CELL##"_qs}) << "nothing was added";
        EXPECT_EQ(screen->semaphoreValue(), 0) << "nothing is probed";
        EXPECT_EQ(input->text(), c.typed) << "the text stays for correction";
        // Select all and delete, as a user corrects the field.
        QTest::keyClick(input->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(input->editor(), Qt::Key_Backspace);
    }

    // Leaving the field commits it again, without a second alert for the same text; Diagnose
    // names the problem again and does not run.
    type(*input, u"https:/mail.example.test"_qs);
    QTest::keyClick(input->editor(), Qt::Key_Return);
    EXPECT_TRUE(takeAlert().contains(u"the scheme must be followed by"_qs));
    type(*input, QString());
    uitest::tap(credential(0));
    EXPECT_TRUE(takeAlert().isEmpty());
    EXPECT_EQ(input->text(), u"https:/mail.example.test"_qs);
    type(*input, QString());
    const QString diagnose = QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier);
    tapOn(diagnose);
    EXPECT_TRUE(takeAlert().contains(u"the scheme must be followed by"_qs));
    EXPECT_TRUE(driver->tested().isEmpty());

    // Corrected: international names are added as typed and tested in ASCII.
    type(*input, QString());
    QTest::keyClick(input->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input->editor(), Qt::Key_Backspace);
    addServer(u"mail.bücher.invalid"_qs);
    addServer(u"jörg@почта.рф"_qs);
    ASSERT_EQ(screen->servers(),
              (QStringList{u"mail.bücher.invalid"_qs, u"jörg@почта.рф"_qs, u"##EMPTY_CELL##"_qs}));
    EXPECT_TRUE(takeAlert().isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    saveScreenshot(u"diagnostics-main-international-rows"_qs);
    // The direction changes under a shown screen: its bar is laid out again with its rows.
    const auto showIn = [&](ui::LayoutDirection direction) {
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        table().reloadData();
        navigation->navigationBar()->setNeedsLayout();
        window->layoutIfNeeded();
    };
    showIn(ui::LayoutDirection::RightToLeft);
    saveScreenshot(u"diagnostics-main-international-rows-rtl"_qs);
    showIn(ui::LayoutDirection::LeftToRight);

    // The refusal on a tablet-sized window with the largest text.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge));
    window->setFrame(QRectF(0, 0, 768, 1024));
    table().reloadData();
    ui::TextField* tabletInput = screen->serverTextFieldAtRow(screen->serverCount());
    ASSERT_NE(tabletInput, nullptr);
    type(*tabletInput, u"почта.пример.рф:0"_qs);
    QTest::keyClick(tabletInput->editor(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<ui::AlertController*>(navigation->presentedViewController()) != nullptr;
    }));
    saveScreenshot(u"diagnostics-main-invalid-address-tablet-largest-text"_qs);
    EXPECT_TRUE(takeAlert().contains(u"the port must be a number from 1 to 65535."_qs));
    QTest::keyClick(tabletInput->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(tabletInput->editor(), Qt::Key_Backspace);
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryLarge));
    window->setFrame(QRectF(0, 0, 375, 812));
    window->layoutIfNeeded();
    tapOn(diagnose);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 10));
    EXPECT_EQ(driver->tested(),
              (QStringList{u"mail.xn--bcher-kva.invalid"_qs, u"jörg@xn--80a1acny.xn--p1ai"_qs}));
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
}

// An edit of a server row that cannot be an address is refused and the row's address shows again,
// so Diagnose tests what the screen shows: typed, Tab, edited to a text with a space, Tab, the alert
// answered with OK, Diagnose.
TEST_F(MainScreen, ARefusedEditShowsTheTestedAddressAgain) {
    typeCredentials();
    const QString address = u"https://127.0.0.1:20080"_qs;
    ui::TextField* input = screen->serverTextFieldAtRow(0);
    ASSERT_NE(input, nullptr);
    type(*input, address);
    QTest::keyClick(input->editor(), Qt::Key_Tab);
    window->layoutIfNeeded();
    ASSERT_EQ(screen->servers(), (QStringList{address, u"##EMPTY_CELL##"_qs}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));

    ui::TextField* row = screen->serverTextFieldAtRow(0);
    ASSERT_NE(row, nullptr);
    type(*row, QString());
    QTest::keyClick(row->editor(), Qt::Key_A, Qt::ControlModifier);
    uitest::typeText(row->editor(), u"htp:/x y"_qs);
    QTest::keyClick(row->editor(), Qt::Key_Tab);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<ui::AlertController*>(navigation->presentedViewController()) != nullptr;
    }));
    auto* alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
    EXPECT_EQ(alert->title(), u"Invalid Server Address"_qs);
    EXPECT_TRUE(alert->message().startsWith(u"\"htp:/x y\""_qs)) << alert->message().toStdString();
    saveScreenshot(u"diagnostics-main-refused-edit"_qs);
    tapOn(u"OK"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    window->layoutIfNeeded();

    row = screen->serverTextFieldAtRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), address) << "the address a run tests";
    EXPECT_EQ(screen->servers(), (QStringList{address, u"##EMPTY_CELL##"_qs}));
    tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 10));
    EXPECT_EQ(driver->tested(), QStringList{address});
    EXPECT_EQ(screen->serverTextFieldAtRow(0)->text(), address);
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
}

// A failed management check ends the run: the remaining rows are not tested, the failure screen is
// pushed and the results so far are kept. The next run does not test again a row that already holds
// a failed result (nor stall on it): it goes on with the next row.
TEST_F(MainScreen, ManagementFailureEndsTheRunAndAFailedRowIsPassedOver) {
    typeCredentials();
    addServer(u"a.example.test"_qs);
    addServer(u"b.example.test"_qs);
    addServer(u"c.example.test"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));
    driver->script = [](const QString& address, int) { return !address.startsWith(u'a'); };
    driver->zulFailures = QStringList{u"b.example.test"_qs};
    tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() == 2; }, 10));
    EXPECT_EQ(driver->tested(), (QStringList{u"a.example.test"_qs, u"b.example.test"_qs}));
    EXPECT_EQ(screen->serverTestsFailed().size(), 1u);
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
    saveScreenshot(u"diagnostics-main-policy-failure"_qs);

    navigation->popViewControllerAnimated(false);
    waitForDepth(1);
    driver->zulFailures.clear();
    tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 10));
    EXPECT_EQ(driver->tested().mid(2), (QStringList{u"b.example.test"_qs, u"c.example.test"_qs}));
}

// The client identity and repeat-count rows open their screens with real taps, and what a person
// chooses there comes back however they leave (the painted back item or Alt+Left): a custom Android
// identity (OS, version and device from the Android lists, the driver's agent for it) and the repeat
// count, which the run then keeps (each server tested that often).
TEST_F(MainScreen, CustomIdentityAndRepeatCountComeBackFromTheirScreens) {
    EASTestSettings lists = driver->clientSettings();
    lists.androidDeviceList = QStringList{u"SAMSUNGGTN7100"_qs, u"SAMSUNGGTN7000"_qs};
    lists.androidVersionsList = QStringList{u"Android 4.0"_qs, u"Android 4.1"_qs, u"Android 4.2"_qs};
    lists.iOSDeviceList = QStringList{u"iPad"_qs, u"iPhone"_qs};
    lists.iOSVersionsList = QStringList{u"8.1"_qs, u"8.0"_qs};
    driver->setClientSettings(lists);
    const QString back = u"EASTestBack"_qs;
    auto altLeft = [&] { uitest::pressKey(*window, Qt::Key_Left, Qt::AltModifier); };

    scrollTo(EASTestMainViewController::ClientInfoSection, 0);
    tapOn(u"Automatic"_qs);
    ASSERT_NO_FATAL_FAILURE(waitForDepth(2));
    ASSERT_NE(dynamic_cast<EASTestClientOSSelectionViewController*>(navigation->topViewController()),
              nullptr);
    tapOn(u"Custom"_qs);
    tapOn(u"OS"_qs);
    ASSERT_NO_FATAL_FAILURE(waitForDepth(3));
    tapOn(u"Android"_qs);
    tapOn(back);
    ASSERT_NO_FATAL_FAILURE(waitForDepth(2));
    tapOn(u"Version"_qs);
    ASSERT_NO_FATAL_FAILURE(waitForDepth(3));
    tapOn(u"Android 4.2"_qs);
    altLeft();
    ASSERT_NO_FATAL_FAILURE(waitForDepth(2));
    tapOn(u"Device Type"_qs);
    ASSERT_NO_FATAL_FAILURE(waitForDepth(3));
    tapOn(u"SAMSUNGGTN7000"_qs);
    tapOn(back);
    ASSERT_NO_FATAL_FAILURE(waitForDepth(2));
    altLeft();
    ASSERT_NO_FATAL_FAILURE(waitForDepth(1));
    EXPECT_EQ(driver->clientSettings().clientSelectionMode, 1);
    EXPECT_EQ(driver->clientSettings().clientPlatformType, 1u);
    table().scrollToRowAtIndexPath(ui::IndexPath{EASTestMainViewController::ClientInfoSection, 2},
                                   ui::TableViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();
    ui::TableViewCell* mode =
        table().cellForRowAtIndexPath(ui::IndexPath{EASTestMainViewController::ClientInfoSection, 0});
    ui::TableViewCell* details =
        table().cellForRowAtIndexPath(ui::IndexPath{EASTestMainViewController::ClientInfoSection, 1});
    ASSERT_TRUE(mode && details);
    EXPECT_EQ(mode->textLabel()->text(), u"Custom"_qs);
    EXPECT_EQ(details->textLabel()->text(), u"Android / Android 4.2 / SAMSUNGGTN7000"_qs);
    EXPECT_EQ(screen->userAgentCell().textField()->text(), u"Custom/Android"_qs);
    EXPECT_EQ(driver->computedUserAgent(), u"Custom/Android"_qs);
    saveScreenshot(u"diagnostics-main-custom-identity"_qs);

    // The repeat count, left once by its painted back item and once by the back key.
    for (const qint64 count : {5, 10}) {
        scrollTo(EASTestMainViewController::RepeatCountSection, 0);
        tapOn(u"Repeat Count"_qs);
        ASSERT_NO_FATAL_FAILURE(waitForDepth(2));
        tapOn(QString::number(count));
        if (count == 5)
            tapOn(back);
        else
            altLeft();
        ASSERT_NO_FATAL_FAILURE(waitForDepth(1));
        EXPECT_EQ(screen->currentRepeatCount(), count);
        scrollTo(EASTestMainViewController::RepeatCountSection, 0);
        ui::TableViewCell* shown =
            table().cellForRowAtIndexPath(ui::IndexPath{EASTestMainViewController::RepeatCountSection, 0});
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->detailTextLabel()->text(), QString::number(count));
        QString why;
        EXPECT_EQ(uitest::findVisible(*window, QString::number(count), &why), shown->detailTextLabel())
            << "the count is shown: " << why.toStdString();
        ui::Label& label = *shown->detailTextLabel();
        EXPECT_GE(label.frame().width(), label.sizeThatFits(QSizeF(1000, 1000)).width()) << "not cut off";
    }
    saveScreenshot(u"diagnostics-main-repeat-count"_qs);

    // Diagnose tests the one server ten times, as the screen says.
    typeCredentials();
    addServer(u"a.example.test"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 30));
    tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 30));
    EXPECT_EQ(driver->tested(), QStringList(10, u"a.example.test"_qs));
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
}

} // namespace main_screen_test
