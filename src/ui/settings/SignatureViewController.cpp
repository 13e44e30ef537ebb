/*
 * Edits an account's signature in a two-row table, keeping the user's changes in the controls
 * until the screen goes away. Loading copies the account's switch value into a member, from which
 * the switch cell is built on first use; the text view takes its text from the account in the same
 * lazy way. The cells are held as members, so table reloads show the same controls with their
 * unsaved state. On disappearing, both values are read back from the controls, set on the account
 * and saved through its context.
 */
#include "ui/settings/SignatureViewController.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/WeakAction.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TableUtils.h"

SignatureViewController::SignatureViewController(std::shared_ptr<TKExchangeAccount> account)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , account_(std::move(account)) {}

// Builds the cell on first call from useSignature_, so viewDidLoad must have read the account by
// then. The switch action writes each change back to that member, which lets a rebuilt cell show
// the user's latest choice.
SwitchCell& SignatureViewController::enabledCell() {
    if (!enabledCell_) {
        enabledCell_ = SwitchCell::settingsSwitchCellWithText(
            fnd::localized(u"Append Signature"), useSignature_,
            ui::weakAction(this, [](SignatureViewController& self, SwitchView& view) {
                self.useSignature_ = view.isOn();
            }));
        enabledCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        enabledCell_->enabledSwitch()->setAccessibilityIdentifier(
            QStringLiteral("settingsSwitch:Append Signature"));
    }
    return *enabledCell_;
}

// Fills the text from the account only when the view is created; later calls return the same view
// with whatever the user has typed.
DynamicTypeTextView& SignatureViewController::signatureTextView() {
    if (!signatureTextView_) {
        // The width is provisional, 320 if the view is not loaded yet; heightForRowAtIndexPath
        // sets the final frame.
        const double width = isViewLoaded() ? tableView()->bounds().width() : 320;
        signatureTextView_ = std::make_shared<DynamicTypeTextView>(QRectF(10, 0, width - 10, 118));
        signatureTextView_->setEditable(true);
        signatureTextView_->setBackgroundColor(Qt::transparent);
        signatureTextView_->setFont(FontUtils::helveticaNeueCaption1());
        signatureTextView_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
        signatureTextView_->setAccessibilityLabel(fnd::localized(u"Signature"));
        signatureTextView_->setText(account_ ? account_->signature() : QString());
        // Each line in its own direction once one starts right to left, as stored or typed.
        TextViewRTLSupport::layOutParagraphsInTheirOwnDirection(*signatureTextView_);
    }
    return *signatureTextView_;
}

ui::TableViewCell& SignatureViewController::signatureCell() {
    if (!signatureCell_) {
        signatureCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                             QString::fromUtf16(kCellIdentifier));
        signatureCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // Called for its side effect: it makes sure the member added on the next line is not null.
        signatureTextView();
        signatureCell_->contentView()->addSubview(signatureTextView_);
    }
    return *signatureCell_;
}

void SignatureViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    useSignature_ = account_ && account_->appendSignatureValue();
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setBackgroundView(nullptr);
    table->setAllowsSelection(false);
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
    setTitle(fnd::localized(u"Signature"));
}

void SignatureViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    if (!account_)
        return;
    // The accessors create a control that does not exist, so this also works right after
    // scaleDynamicType has dropped the switch cell.
    account_->setAppendSignatureValue(enabledCell().enabledSwitch()->isOn());
    account_->setSignature(signatureTextView().text());
    // Without a context the account object still has the new values, but nothing is saved here.
    const auto context = account_->managedObjectContext();
    if (!context)
        return;
    if (const auto saved = context->save(); !saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().userInfo(), saved.error().domain(), saved.error().code());
}

// Drops the switch cell so that the reload builds a new one, its state restored from
// useSignature_. The text view is scaled in place instead, because it alone holds the unsaved
// text.
void SignatureViewController::scaleDynamicType() {
    enabledCell_.reset();
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    signatureTextView().scaleDynamicType();
    tableView()->reloadData();
}

qsizetype SignatureViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    // Row 0 is the switch and row 1 the editor; cellForRowAtIndexPath and heightForRowAtIndexPath
    // rely on the same order.
    return 2;
}

std::shared_ptr<ui::TableViewCell>
SignatureViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.row == 0) {
        enabledCell();
        return enabledCell_;
    }
    if (indexPath.row == 1) {
        signatureCell();
        return signatureCell_;
    }
    return std::make_shared<ui::TableViewCell>();
}

std::optional<double> SignatureViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
    if (indexPath.row == 0)
        return tableView.rowHeight();
    if (indexPath.row != 1)
        return 0.0;
    const double height = signatureTextView().scaleDefaultCellHeightForDefaultCellHeight(kEditorRowHeight);
    // The editor fills the row.
    signatureTextView().setFrame(QRectF(10, 0, tableView.bounds().width() - 10, height));
    return height;
}
