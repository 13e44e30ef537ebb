/*
 * Builds the table that edits one audience's automatic reply; one class serves both audiences,
 * told apart by audience_. The working copy in oooSettings_ drives the table: audienceOn() reads
 * it to decide which sections exist, and the switch and the two audience rows write to it and then
 * refresh what is shown. The reply text stays in the text view while it is edited and enters the
 * copy on Save or when an audience row is tapped. viewDidLoad has to build the text view before
 * the reply row is asked for or Save is pressed, since both dereference it directly.
 */
#include "ui/settings/OutOfOfficeReplyViewControllers.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "ui/settings/OutOfOfficeViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {

// Height of the reply row before heightForRowAtIndexPath scales it to the text view's font and
// type category.
constexpr double kReplyRowDefaultHeight = 160;

} // namespace

// The settings are copied, so edits stay out of the caller's object. An empty callback is
// accepted: Save tests it before the call.
OutOfOfficeReplyViewController::OutOfOfficeReplyViewController(Audience audience,
                                                               const OutOfOfficeWrapper& settings,
                                                               SaveCallback saveCallback)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , audience_(audience)
    , oooSettings_(std::make_unique<OutOfOfficeWrapper>(settings))
    , saveCallback_(std::move(saveCallback)) {}

// The section numbers have to match numberOfSectionsInTableView and replySection(): for Inside, 1
// is the reply; for Outside, 1 is the audience choice and 2 the reply. Section 0, the switch, has
// no title, which makes viewForHeaderInSection return null.
QString OutOfOfficeReplyViewController::titleForSection(Audience audience, qsizetype section) {
    if (audience == Audience::Inside)
        return section == 1 ? fnd::localized(u"Reply").toUpper() : QString();
    if (section == 1)
        return fnd::localized(u"Auto-Reply").toUpper();
    return section == 2 ? fnd::localized(u"Reply").toUpper() : QString();
}

// Read from the working copy on every call instead of being kept in a flag, so the section count,
// the switch position and the check on Save follow the same value.
bool OutOfOfficeReplyViewController::audienceOn() const {
    return audience_ == Audience::Inside ? oooSettings_->internalOn() : oooSettings_->externalOn();
}

void OutOfOfficeReplyViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setBackgroundView(nullptr);
    table->setSectionFooterHeight(0);
    // messageTextView_ is handed over to be filled in along with the cell; nothing else in this
    // class sets it.
    replyMessageCell_ = OutOfOfficeViewController::buildMessageCell(messageTextView_, *table);
    const bool inside = audience_ == Audience::Inside;
    navigationItem().setTitle(fnd::localized(inside ? u"Inside Organization" : u"Outside Organization"));
    auto save = BarButtonItemUtils::saveBarButton(
        ui::weakAction(this, &OutOfOfficeReplyViewController::onSaveButtonPressed));
    if (inside) {
        replyMessageCell_->setAccessibilityIdentifier(
            QString::fromUtf16(OutOfOfficeInsideOrgViewController::kReplyCellIdentifier));
        save->setAccessibilityIdentifier(
            QString::fromUtf16(OutOfOfficeInsideOrgViewController::kSaveButtonIdentifier));
    }
    navigationItem().setRightBarButtonItem(save);
    navigationItem().setLeftBarButtonItem(BarButtonItemUtils::cancelButton(
        ui::weakAction(this, &OutOfOfficeReplyViewController::onCancelButtonPressed)));
    // Comes last because it scales the text view built above, sets the row and header heights and
    // loads the table.
    scaleDynamicType();
}

void OutOfOfficeReplyViewController::viewDidLayoutSubviews() {
    ui::TableViewController::viewDidLayoutSubviews();
    // The text view fills the reply cell as laid out now, less its margins: made for the table's
    // first width, it otherwise ran past the screen's edge on a narrower one.
    if (!replyMessageCell_ || !messageTextView_)
        return;
    // The left margin is repeated on the right, but only the top offset is taken from the height:
    // a text view at (10, 5) in a 320 by 160 cell becomes 300 by 155. The lower bound of 0 keeps a
    // cell smaller than its margins from giving a negative size.
    const QRectF content = replyMessageCell_->contentView()->bounds();
    const QRectF frame = messageTextView_->frame();
    messageTextView_->setFrame(QRectF(frame.x(), frame.y(), std::max(0.0, content.width() - 2 * frame.x()),
                                      std::max(0.0, content.height() - frame.y())));
}

void OutOfOfficeReplyViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    // With replies off the table has no reply section, so there is no visible text to put the
    // cursor in.
    if (messageTextView_ && audienceOn())
        messageTextView_->becomeFirstResponder();
}

// Drops the cached switch and audience cells so that cellForRowAtIndexPath builds them anew at the
// current text size. The reply cell is kept and its text view scaled in place, because that view
// holds what the user has typed.
void OutOfOfficeReplyViewController::scaleDynamicType() {
    enabledSwitchCell_.reset();
    knownOutsideCell_.reset();
    unknownOutsideCell_.reset();
    if (messageTextView_)
        messageTextView_->scaleDynamicType();
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

// With replies off only the switch section is left. Otherwise Inside adds the reply, and Outside
// adds the audience choice and the reply.
qsizetype OutOfOfficeReplyViewController::numberOfSectionsInTableView(ui::TableView&) {
    if (!audienceOn())
        return 1;
    return audience_ == Audience::Inside ? 2 : 3;
}

qsizetype OutOfOfficeReplyViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return audience_ == Audience::Outside && section == 1 ? 2 : 1;
}

void OutOfOfficeReplyViewController::fillReplyText() {
    // Each line in its own direction once one starts right to left, as filled or typed.
    TextViewRTLSupport::layOutParagraphsInTheirOwnDirection(*messageTextView_);
    // Text already in the view wins over the stored reply, so a reload, for example after the
    // switch is moved, does not overwrite typing.
    if (!messageTextView_->text().isEmpty())
        return;
    QString text;
    if (audience_ == Audience::Inside)
        text = oooSettings_->internalReplyMessage();
    else
        text = oooSettings_->isExternalKnownEnabled() ? oooSettings_->externalKnownText()
                                                      : oooSettings_->externalUnknownText();
    messageTextView_->setText(text);
}

std::shared_ptr<ui::TableViewCell>
OutOfOfficeReplyViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        if (!enabledSwitchCell_) {
            enabledSwitchCell_ = SwitchCell::settingsSwitchCellWithText(
                fnd::localized(u"Send Automatic Replies"), audienceOn(),
                ui::weakAction(this, [](OutOfOfficeReplyViewController& self, SwitchView& view) {
                    self.onEnabledSwitchChanged(view.isOn());
                }));
            enabledSwitchCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            if (audience_ == Audience::Inside)
                enabledSwitchCell_->enabledSwitch()->setAccessibilityIdentifier(
                    QString::fromUtf16(OutOfOfficeInsideOrgViewController::kSwitchIdentifier));
        }
        // The cell is cached, so its switch is set again from the settings each time the table
        // asks for it.
        enabledSwitchCell_->enabledSwitch()->setOn(audienceOn());
        return enabledSwitchCell_;
    }
    if (indexPath.section == replySection()) {
        fillReplyText();
        return replyMessageCell_;
    }
    // A reference to the member, so that the cell created below is stored and reused until
    // scaleDynamicType drops it.
    auto& cell = indexPath.row == 0 ? knownOutsideCell_ : unknownOutsideCell_;
    if (!cell) {
        cell = TableViewCellStyleFactories::settingsCellWithTextDetailText(
            fnd::localized(indexPath.row == 0 ? u"My Contacts Only" : u"Anyone Outside My Organization"),
            QString());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // A newly built cell has no checkmark yet. The other cell may not exist at this point, which
    // is why updateAudienceChecks tests both.
    updateAudienceChecks();
    return cell;
}

// Shows two flags as a single choice, where unknown senders take precedence: known and unknown
// both on checks only the "anyone" row, known alone checks the contacts row, and neither checks
// nothing.
void OutOfOfficeReplyViewController::updateAudienceChecks() {
    const bool anyone = oooSettings_->isExternalUnknownEnabled();
    const bool contacts = oooSettings_->isExternalKnownEnabled() && !anyone;
    if (knownOutsideCell_)
        knownOutsideCell_->setAccessoryType(contacts ? ui::TableViewCellAccessoryType::Checkmark
                                                     : ui::TableViewCellAccessoryType::None);
    if (unknownOutsideCell_)
        unknownOutsideCell_->setAccessoryType(anyone ? ui::TableViewCellAccessoryType::Checkmark
                                                     : ui::TableViewCellAccessoryType::None);
}

std::optional<double>
OutOfOfficeReplyViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section != replySection() || !messageTextView_)
        return std::nullopt;
    return FontDynamicType::fullScaleDefaultCellHeightForTypeCategoryDefaultCellHeight(
        messageTextView_->font(), messageTextView_->typeCategory(), kReplyRowDefaultHeight);
}

// Applies to the switch section too, although it has no header view.
std::optional<double> OutOfOfficeReplyViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> OutOfOfficeReplyViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                 qsizetype section) {
    const QString title = titleForSection(audience_, section);
    if (title.isEmpty())
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, title);
}

void OutOfOfficeReplyViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (audience_ != Audience::Outside || indexPath.section != 1)
        return;
    if (indexPath.row == 0) {
        oooSettings_->setExternalKnownMessageEnabled(true);
        oooSettings_->setExternalUnknowMessageEnabled(false);
    } else {
        // "Anyone" includes the contacts, so both flags go on; the contacts row above turns the
        // unknown flag off.
        oooSettings_->setExternalUnknowMessageEnabled(true);
        oooSettings_->setExternalKnownMessageEnabled(true);
    }
    updateAudienceChecks();
    oooSettings_->setExternalMessagesToText(messageTextView_->text());
}

// Turning Outside on starts with contacts only, and only if nothing external is on yet, so an
// existing "anyone" choice is kept. The reload then adds or removes the sections below the switch.
void OutOfOfficeReplyViewController::onEnabledSwitchChanged(bool on) {
    if (audience_ == Audience::Inside) {
        oooSettings_->setInternalReplyMessageEnabled(on);
    } else if (on) {
        if (!oooSettings_->externalOn())
            oooSettings_->setExternalKnownMessageEnabled(true);
    } else {
        oooSettings_->setExternalEnabled(false);
    }
    tableView()->reloadData();
}

void OutOfOfficeReplyViewController::onSaveButtonPressed() {
    // Trimmed before the test, so a reply of spaces alone counts as empty. An empty reply is
    // refused only while replies are on, and the screen then stays open; with replies off it can
    // be saved.
    const QString text = StringUtils::trim(messageTextView_->text());
    const bool on = audienceOn();
    if (text.isEmpty() && on) {
        OutOfOfficeViewController::displayNoMessageError();
        return;
    }
    if (audience_ == Audience::Inside) {
        oooSettings_->setInternalReplyMessageEnabled(on);
        oooSettings_->setInternalMessageToText(text);
    } else {
        oooSettings_->setExternalMessagesToText(text);
    }
    if (saveCallback_)
        saveCallback_(*oooSettings_);
    close();
}

void OutOfOfficeReplyViewController::onCancelButtonPressed() {
    close();
}

// The dismissal goes through the navigation controller when the screen sits in one, otherwise
// through the screen itself.
void OutOfOfficeReplyViewController::close() {
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}
