// The diagnostics tool's main screen: the screen the application opens on and the only one from
// which a run starts. A grouped table in six sections: the servers (or e-mail addresses) to test,
// the credentials, the accept-all-certificates switch, the client identity, the repeat count and
// Reset; the navigation bar carries the title and Diagnose.
//
// The user's choices live in the test driver (EASTestManager): credentials, accept-all, the client
// identity and its lists. The server rows, their probe states, pending edits, the run's results, the
// open information row and the rows' side of Reset live in the row model (EASTestServerRows, no
// window); the screen applies what its rules return to the table and keeps lifecycle, navigation,
// the cells (dequeued per kind) and the credential side of Reset and Diagnose. The probe and the
// management policies come through the constructor (EASTestAddressProbe, EASTestScreenPolicies).
//
// Server rows (EASTestMainViewController+ServerRows.cpp):
// - The last row is the input row ("Add New Server"); return (or leaving the field, scrolling,
//   selecting another row) commits what was typed: a new row above a fresh input row, an edit, or a
//   deletion when emptied. An address another row already holds (any letter case) is refused with
//   an alert naming that row; so is a text that cannot be an address (ServerAddressValidator), with
//   an alert naming the problem, the text left in the field for correction (the alert comes again
//   for the same text only on return or Diagnose).
// - Probes and tests use the address's ASCII form (international names through IDNA). The scheme a
//   row's probe succeeded with is kept for the row (ServerTestAddresses), and the run tests an
//   address typed without a scheme with it.
// - Each row shows its connectivity probe: grey with a spinner while it runs, a check mark when the
//   address answered, an information button when it did not. The button opens an information row
//   with recommendations below the row; at most one is open.
// - Every per-row state (probe state, pending edit, results, the open information row) belongs to
//   the row itself, not to its position, so inserting or deleting rows never moves a state onto
//   another server.
//
// The run (EASTestMainViewController+Run.cpp):
// - Diagnose probes the rows edited and not yet probed (one at a time, the latest edit first),
//   stores user name and domain (never the password), hands the list to the driver and tests the
//   rows in order, each up to the repeat count while it passes. A row whose test fails is recorded
//   and the run goes on with the next row. After the last row the report screen is presented; a
//   failed management check pushes the management failure screen and ends the run.
// - Diagnose is enabled while the credentials qualify, a server row exists and no probe is in
//   flight. Reset forgets the probes in flight: their late completions change nothing, and the count
//   of probes never goes below 0.
//
// Main thread only; probe and test completions arriving elsewhere do their work on the main queue.
#pragma once

#include "diagnostics/engine/EASTestServerRows.h"
#include "diagnostics/engine/ServerAddressValidator.h"
#include "diagnostics/ui/EASTestOptionScreens.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class EASTestAddressProbe;
class EASTestDriver;
class EASTestResult;
class EASTestScreenPolicies;
struct EASTestSettings;
class TextFieldCell;

namespace ui {
class BarButtonItem;
class Button;
class Switch;
} // namespace ui

class EASTestMainViewController : public ui::TableViewController,
                                  public ui::TextFieldDelegate,
                                  public EASTestClientOSSelectionViewControllerDelegate {
public:
    // The entry that stands for the input row at the end of servers().
    static constexpr auto kEmptyCellMarker = u"##EMPTY_CELL##";
    enum Section : qsizetype {
        ServerSection = 0,
        CredentialsSection = 1,
        AcceptAllCertificatesSection = 2,
        ClientInfoSection = 3,
        RepeatCountSection = 4,
        ResetSection = 5,
        SectionCount = 6,
    };
    using ProbeState = EASTestServerRows::ProbeState;
    // The alert kinds of Diagnose.
    enum AlertKind { MissingCredentials = 0, EmptyServerList = 1 };
    // Accessibility identifiers (tests and tooling find the controls by them).
    static constexpr auto kDiagnoseIdentifier = u"Diagnose";
    static constexpr auto kResetIdentifier = u"Reset";
    static constexpr auto kAcceptAllSwitchIdentifier = u"EASTestAcceptAllCertificates";
    static constexpr auto kInfoButtonIdentifier = u"EASTestInfoButton";

    using ResultPtr = std::shared_ptr<EASTestResult>;
    // Results of a finished run by row position at its end (what the report screen takes).
    using ResultsByRow = std::map<qsizetype, ResultPtr>;

    // `probe` answers the rows' connectivity probes, `policies` gives the management policies the
    // screen reads (the start-up passes ConnectivityAddressProbe and ManagedScreenPolicies).
    EASTestMainViewController(std::shared_ptr<EASTestDriver> testManager,
                              std::shared_ptr<EASTestAddressProbe> probe,
                              std::shared_ptr<const EASTestScreenPolicies> policies);
    ~EASTestMainViewController() override;

    // Start-up: runs the client-certificate probe, then sets the server rows (the Exchange-server
    // policy's addresses and the input row) as the initial list and calls `completion`.
    void initialiseServerListsWithCompletionBlock(std::function<void()> completion);

    // ---- State ----
    const std::shared_ptr<EASTestDriver>& testManager() const { return testManager_; }
    // The addresses of the server rows followed by kEmptyCellMarker.
    QStringList servers() const;
    QStringList initialServerList() const;
    qsizetype serverCount() const { return rows_.count(); }
    ProbeState probeStateAtRow(qsizetype row) const;
    bool isPendingAtRow(qsizetype row) const;
    int semaphoreValue() const { return rows_.probesInFlight(); }
    bool isSemaphoreFree() const { return rows_.isIdle(); }
    qint64 currentRepeatCount() const { return currentRepeatCount_; }
    void setCurrentRepeatCount(qint64 count) { currentRepeatCount_ = count; }
    // The row whose information row is open, if any (its row position).
    std::optional<qsizetype> infoOpenedForRow() const;
    // The height of the open information row (0 when none is open).
    double infoCellSize() const;
    // The results of the run so far, by current row position.
    ResultsByRow serverTestsPassed() const;
    ResultsByRow serverTestsFailed() const;
    std::optional<qsizetype> currentServerUnderTest() const;

    // ---- Controls ----
    ui::BarButtonItem& diagnoseButtonItem();
    ui::Button& resetButton();
    ui::Switch& acceptAllCertificateSwitch();
    TextFieldCell& usernameCell();
    TextFieldCell& domainCell();
    TextFieldCell& passwordCell();
    TextFieldCell& userAgentCell();
    // The text field of a server row on screen (null when off screen).
    ui::TextField* serverTextFieldAtRow(qsizetype row);
    bool isDiagnoseEnabled() const;
    bool isResetEnabled() const;

    // ---- Actions ----
    void onToggilingCertSwitch();
    void onReset();
    void onTriggeringAllServerTest();
    void infoButtonClicked(qsizetype tableRow);
    void clientOSSelectionDidFinishWithSettings(const EASTestSettings& settings);
    // The client settings screen's Back: its settings applied, the screen popped.
    void clientOSSelectionViewControllerDidFinishWithSettings(
        EASTestClientOSSelectionViewController& controller,
        const std::shared_ptr<EASTestSettings>& settings) override;
    // Enabled states of Reset and Diagnose.
    void changeReset();
    void changeDiagnosis();
    void changeDiagnoseUsingProperty();
    bool isCredentialsQualified();
    bool isCredentialsQualifiedForUserName(const QString& userName, const QString& password,
                                           const QString& domain) const;
    // The two texts of the information row for a failed address.
    QStringList recommendationStringForServer(const QString& address) const;
    // Probes the server row at that position.
    void checkConnectivityAtRow(qsizetype row);
    // Clears the change tracking: the initial list counts as unchanged.
    void disableAllResets();

    // ---- View controller, table and text fields ----
    void viewDidLoad() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    QString titleForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    bool shouldBeginEditing(ui::TextField& field) override;
    void didBeginEditing(ui::TextField& field) override;
    bool shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                       const QString& replacement) override;
    bool shouldReturn(ui::TextField& field) override;
    bool shouldClear(ui::TextField& field) override;
    void didEndEditing(ui::TextField& field) override;

private:
    // ---- rows and table positions (ServerRows) ----
    std::shared_ptr<ui::TableViewCell> serverCellAtTableRow(ui::TableView& tableView, qsizetype tableRow);
    std::shared_ptr<ui::TableViewCell> infoCell();
    std::shared_ptr<ui::View> rightViewForRow(const EASTestServerRows::Row& row);
    std::optional<ui::IndexPath> indexPathOfField(const ui::TextField& field);
    void processTextField(ui::TextField& field, bool returnKeyTapped);
    void processTextFieldAtTableRow(qsizetype tableRow);
    // Shows what a commit of a server row did: table rows, probes, alerts, the cursor.
    void applyCommit(ui::TextField& field, const EASTestServerRows::CommitOutcome& outcome, bool wasInputRow,
                     bool returnKeyTapped);
    void handleChangedIndices();
    void moveCursorToNextRowFromIndexPath(const ui::IndexPath& indexPath);
    bool isActiveTextFieldHasDuplicateEntry();
    bool isActiveTextFieldHoldingInvalidAddress();
    // Refuses a text that cannot be an address: the alert (unless this text was refused last and
    // `alertAgain` is NO).
    void refuseInvalidAddress(const QString& text, const ServerAddressValidator::Verdict& verdict,
                              bool alertAgain);
    void handleDuplicationWithOldLocation(qsizetype position);
    void deleteRowWithId(quint64 id);
    // The table follows a removed row (visible or not, so that it always matches the rows).
    void rowRemoved(const EASTestServerRows::Removal& removal);
    void closeInfoRow();
    // The open information row's height, measured once per row, address and table width.
    double infoRowHeight() const;
    void reloadRowWithId(quint64 id);
    void commitVisibleServerFields();

    // ---- probes and the run (Run) ----
    void checkConnectivityOfServer(const QString& address, std::function<void()> initialisation,
                                   std::function<void(const QString& scheme)> success,
                                   std::function<void()> failure);
    void probeRow(quint64 id, std::function<void()> next);
    void probeStarted(quint64 id, const std::shared_ptr<quint64>& generation);
    void probeEnded(quint64 id, quint64 generation, bool answered, const QString& probed,
                    const QString& scheme);
    void handleUnattendedServersWithCompletionBlock(std::function<void()> completion);
    void getLatestValuesFromUI();
    bool saveCredentials();
    void persistServers();
    void runTestForServer(quint64 id, qint64 iterationsPending);
    void testNextServerAfter(quint64 id);
    void finishRun();
    void displayAlertBoxForError(AlertKind kind);
    void showAlert(const QString& titleKey, const QString& message);

    // ---- the screens it opens (Screens) ----
    std::shared_ptr<ui::ViewController> makeClientOSSelectionScreen(const EASTestSettings& settings);
    std::shared_ptr<ui::ViewController> makeRepeatCountScreen();
    std::shared_ptr<ui::ViewController> makeReportScreen(std::function<void()> completion);
    std::shared_ptr<ui::ViewController> makePolicyFailureScreen(const ResultPtr& result);
    void repeatCountChosen(qint64 count);

    // ---- cells and texts (screen) ----
    std::shared_ptr<TextFieldCell> allocTextFieldCell(const QString& title, const QString& text,
                                                      const QString& placeholder);
    double labelColumnWidth();
    std::shared_ptr<ui::TableViewCell> cellForCredentialsSectionAtRow(qsizetype row);
    std::shared_ptr<ui::TableViewCell> cellForAcceptAllCertificatesSectionAtRow();
    std::shared_ptr<ui::TableViewCell> cellForClientInfoSectionAtRow(qsizetype row);
    std::shared_ptr<ui::TableViewCell> cellForRepeatCountSectionAtRow();
    std::shared_ptr<ui::TableViewCell> cellForResetSectionAtRow();
    QString clientSettingsModeTitle() const;
    QString clientSettingsDetails() const;
    void updateClientInfoSection();
    void userSelectedClientPlatform(qsizetype row);
    void showRepeatCountScreen();
    void credentialEdited(ui::TextField& field, const QString& newText);
    void endEditingActiveField();

    std::shared_ptr<EASTestDriver> testManager_;
    std::shared_ptr<EASTestAddressProbe> probe_;
    std::shared_ptr<const EASTestScreenPolicies> policies_;
    // The server rows with their states, the run's results and the open information row.
    EASTestServerRows rows_;
    // The last text refused as no address (its alert is not repeated on every commit).
    QString lastRefusedText_;
    struct InfoHeight {
        double width = 0;
        QString address;
        double height = 0;
    };
    mutable std::map<quint64, InfoHeight> infoHeights_;

    bool enableCredentialReset_ = false;
    bool diagnoseEnable_ = true;
    qint64 currentRepeatCount_ = 1;
    double cellTextFieldColumnWidth_ = 0;
    QString initialUserName_;
    QString initialDomain_;

    std::shared_ptr<TextFieldCell> domainCell_;
    std::shared_ptr<TextFieldCell> usernameCell_;
    std::shared_ptr<TextFieldCell> passwordCell_;
    std::shared_ptr<TextFieldCell> userAgentCell_;
    std::shared_ptr<ui::Switch> acceptAllCertificateSwitch_;
    std::shared_ptr<ui::BarButtonItem> diagnoseButtonItem_;
    std::shared_ptr<ui::Button> resetButton_;
    std::weak_ptr<ui::TextField> activeTextField_;
};
