// The contact screen's table: which cell each row gets and how it is dressed, the row heights (a row
// without a value is 0 high and hidden), the section headers, the add buttons under the sections in
// edit mode, the taps of view mode (call, mail, text message, web page, map, certificate) and of edit
// mode (the label chooser), and removing a value.
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/NavigationController.h"
#include "smime/CertificateInfo.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactHeaderCell.h"
#include "ui/contacts/ContactPropertyCells.h"
#include "ui/contacts/ContactScreenSupport.h"
#include "ui/contacts/ContactUrls.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/security/SMimeCertificateDetailsViewController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DirectedDatePicker.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/Popovers.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SelectOptionsViewController.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/TextEntry.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;
namespace S = ContactSections;

namespace {

// Gives a cell of the wanted class, from the reuse queue if possible. An empty queue and a cell of
// another class both lead to a new one. A reused cell keeps the state of its last row, so the
// caller has to set what varies between rows.
template <class Cell> std::shared_ptr<Cell> dequeue(ui::TableView& table, const QString& identifier) {
    auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<Cell>(ui::TableViewCellStyle::Subtitle, identifier);
    return cell;
}

} // namespace

// ---------------------------------------------------------------- counts and cells

qsizetype ContactViewController::numberOfSectionsInTableView(ui::TableView&) {
    return ContactViewRows::numberOfSections(rows_.contact() != nullptr);
}

// The count depends on the section alone, not on what the contact holds. Empty rows stay in the
// table with height 0, so an index path keeps naming the same field: Internet row 6 is the web
// page whether or not the other rows have values.
qsizetype ContactViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return ContactViewRows::numberOfRowsInSection(section);
}

std::shared_ptr<ui::TableViewCell>
ContactViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    // The cells that show a value are set up below in one order: editing state, then label and
    // value, then this controller with the row's path. The FaceTime row has no value to edit and
    // leaves the switch early.
    const auto self = sharedAs<ViewControllerValueControllerProtocol>();
    const QString label = rows_.labelForIndexPath(indexPath);
    const QVariant value = rows_.valueForIndexPath(indexPath);
    const QString identifier = ContactViewRows::accessibilityIdentifierForIndexPath(indexPath);
    std::shared_ptr<ui::TableViewCell> result;
    switch (indexPath.section) {
    case S::Header: {
        auto cell = dequeue<ContactHeaderCell>(table, u"ContactHeaderCell"_s);
        cell->setVipSelectMode(addVipMode());
        // The screen is passed weakly. It holds the table and so the cells, and a strong pointer
        // back from a cell would keep the screen alive.
        cell->setPresenter(weak_from_this());
        cell->setImagePicker(services_->imagePicker);
        cell->saveContactAction = ui::weakAction(this, &ContactViewController::saveToContacts);
        cell->addToVipAction = ui::weakAction(this, &ContactViewController::addToVipContact);
        cell->removeVipAction = ui::weakAction(this, &ContactViewController::removeVipContact);
        // No delete control: it would lie over the photo button.
        cell->setEditingStyle(editingStyleForRowAtIndexPath(table, indexPath));
        cell->setEditing(editing_, false);
        cell->configureWithLabel(label, value);
        cell->setDataController(self, indexPath);
        result = cell;
        break;
    }
    case S::Address: {
        auto cell = dequeue<ContactAddressPropertyCell>(table, u"ContactAddressPropertyCell"_s);
        cell->setAccessibilityIdentifierForFields(
            ContactViewRows::accessibilityIdentifiersForAddressRow(indexPath.row));
        cell->setEditing(editing_, false);
        cell->configureWithLabel(label, value);
        cell->setDataController(self, indexPath);
        result = cell;
        break;
    }
    case S::Notes: {
        auto cell = std::dynamic_pointer_cast<TextViewValueControllerCell>(
            table.dequeueReusableCellWithIdentifier(u"TextViewValueControllerCell"_s));
        if (!cell)
            cell = std::make_shared<TextViewValueControllerCell>(ui::TableViewCellStyle::Subtitle,
                                                                 u"TextViewValueControllerCell"_s);
        // The same controller may dictate this row's height in heightForRowAtIndexPath and is told
        // of scrolling in scrollViewDidScroll, so the notes cell has to be tied to it.
        cell->setFirstResponderController(firstResponderController_);
        cell->setAccessibilityIdentifier(identifier);
        cell->setEditing(editing_, false);
        cell->configureWithLabel(label, value);
        cell->setDataController(self, indexPath);
        result = cell;
        break;
    }
    case S::FaceTime: {
        auto cell = std::dynamic_pointer_cast<ContactFacetimeCell>(
            table.dequeueReusableCellWithIdentifier(u"ContactFacetimeCell"_s));
        if (!cell)
            cell = std::make_shared<ContactFacetimeCell>(ui::TableViewCellStyle::Default,
                                                         u"ContactFacetimeCell"_s);
        // This row is only a label here; its buttons are added as the accessory view in
        // willDisplayCell. Because it returns directly, it sets its own background instead of
        // reaching the common line after the switch.
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
        cell->textLabel()->setText(label);
        cell->setBackgroundColor(ColorUtils::AppBackgroundColor());
        return cell;
    }
    default: {
        // One reuse identifier serves the rows of several sections, so a cell that showed a date
        // may next show a telephone number.
        auto cell = dequeue<ContactPropertyCell>(table, u"ContactPropertyCell"_s);
        DynamicTypeTextField* field = cell->detailTextField();
        field->setAccessibilityIdentifier(identifier);
        field->setAutocorrectionType(ui::TextAutocorrectionType::No);
        switch (indexPath.section) {
        case S::Phone:
            cell->setUpdateAsChanged(true);
            field->setKeyboardType(ui::KeyboardType::PhonePad);
            break;
        case S::Internet:
            cell->setUpdateAsChanged(true);
            // Row 6 holds the web page, which displayDidSelectRow opens through webPageUrl.
            field->setKeyboardType(indexPath.row == 6 ? ui::KeyboardType::WebSearch
                                                      : ui::KeyboardType::EmailAddress);
            field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
            break;
        case S::Company:
        case S::Personal:
            // The flag is written for both sections, not just switched on for Personal: a cell
            // that last showed a Personal row would otherwise carry it into a Company row.
            cell->setUpdateAsChanged(indexPath.section == S::Personal);
            field->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
            break;
        case S::Dates:
            // A date is chosen with the picker that willDisplayCell attaches in edit mode.
            field->setClearButtonMode(ui::TextFieldViewMode::Never);
            break;
        default:
            break;
        }
        cell->setEditingStyle(editingStyleForRowAtIndexPath(table, indexPath));
        cell->setEditing(editing_, false);
        // This has to come before the telephone step, which replaces the label's text with the
        // number between two direction marks. The marks go into the label only; dialling and the
        // message button read the number from rows_ and do not see them.
        cell->configureWithLabel(label, value);
        // A phone number reads left to right in every language ("+44 20 ..." would otherwise come
        // out reversed right to left).
        if (indexPath.section == S::Phone && cell->detailTextLabel() && !value.toString().isEmpty())
            cell->detailTextLabel()->setText(QChar(0x2066) + value.toString() + QChar(0x2069));
        cell->setDataController(self, indexPath);
        result = cell;
        break;
    }
    }
    result->setBackgroundColor(ColorUtils::AppBackgroundColor());
    return result;
}

// ---------------------------------------------------------------- heights

std::optional<double> ContactViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath) {
    // Heights also decide visibility, since willDisplayCell hides a cell whose frame has no
    // height. Without a contact each row is 0 high, and rows_ is not asked for values.
    if (!rows_.contact())
        return 0.0;
    const qsizetype row = indexPath.row;
    switch (indexPath.section) {
    case S::Header:
        return ContactHeaderCell::cellHeightWithEditing(editing_, rows_.headerDictionary(),
                                                        view()->bounds().width());
    case S::Certificate: {
        // A certificate is shown only in view mode, only in row 0, and only when the signature
        // information exists and says the contact is signed.
        const auto& info = rows_.certificateInfo();
        if (row != 0 || editing_ || !info || !info->isSigned())
            return 0.0;
        return ContactPropertyCell::heightForCellInEditing(false,
                                                           rows_.valueForIndexPath(indexPath).toString());
    }
    case S::Phone:
    case S::Internet:
    case S::Company:
    case S::Personal:
        return ContactPropertyCell::heightForCellInEditing(editing_, rows_.fieldText(indexPath));
    case S::Alias:
        // The alias cannot be edited, so its row disappears in edit mode;
        // excludeHeaderForPropertySection drops its header at the same time.
        return editing_ ? 0.0
                        : ContactPropertyCell::heightForCellInEditing(false, rows_.fieldText(indexPath));
    case S::Address:
        // This holds in edit mode too: an address slot without data takes no space until
        // addRowButtonPressed has stored blank data for it.
        if (!rows_.hasDataForAddress(row))
            return 0.0;
        return ContactAddressPropertyCell::heightForCellEditing(editing_, rows_.addressDictionary(row),
                                                                table.bounds().width());
    case S::Dates:
        return ContactPropertyCell::heightForCellInEditing(editing_, rows_.fieldDate(row).has_value());
    case S::Notes: {
        // While the first responder controller gives a height above 0 for this row, that height,
        // worked out with the keyboard's frame, wins over the measured one. A 0, or no controller,
        // falls through to measuring the text.
        if (const double keeping =
                firstResponderController_
                    ? firstResponderController_->cellHeightForIndexPath(indexPath, keyboardFrame_)
                    : 0;
            keeping > 0)
            return keeping;
        const QString notes = rows_.fieldText(indexPath);
        // Null and empty differ here. Null means the contact has no notes, and the row is 0 high
        // in both modes. An empty text, as after the add button, keeps the row open in edit mode
        // so that it can be typed into; in view mode a text of only white space is hidden.
        if (notes.isNull() || (!editing_ && notes.trimmed().isEmpty()))
            return 0.0;
        return TextViewValueControllerCell::heightForCellEditing(editing_, notes, table.bounds().width());
    }
    case S::FaceTime: {
        const auto& policies = *services_->policies;
        // Either kind of call is enough to show the row.
        const bool allowed = policies.allowFaceTime() || policies.allowFaceTimeAudio();
        return allowed && rows_.hasDataForFaceTime() && !editing_ ? FontDynamicType::defaultScaledRowHeight()
                                                                  : 0.0;
    }
    default:
        return 0.0;
    }
}

// ---------------------------------------------------------------- dressing

void ContactViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                            const ui::IndexPath& indexPath) {
    // Written in both directions, so that a reused cell hidden for an empty row shows again for a
    // filled one. reconfigureCellsForSection also calls this method on cells already in the table,
    // so the settings below must stand being applied repeatedly.
    cell.setHidden(cell.frame().height() <= 0);
    auto* property = dynamic_cast<ContactPropertyCell*>(&cell);
    if (!editing_) {
        // The accessory: a text-message button on phone and e-mail rows, the FaceTime buttons.
        std::shared_ptr<ui::View> accessory;
        const auto& policies = *services_->policies;
        // Both the policy and the device must permit text messages; otherwise telephone and e-mail
        // rows get no button.
        const bool messaging = policies.allowMessaging() && ui::MessageComposer::canSendText();
        if (messaging && (indexPath.section == S::Phone || ContactScreenSupport::isEmailRow(indexPath))) {
            // A telephone number is reduced to its dialable characters for the message; an e-mail
            // address is used as it is.
            const QString recipient =
                indexPath.section == S::Phone
                    ? StringUtils::stringAsDialableNumber(rows_.valueForIndexPath(indexPath).toString())
                    : rows_.valueForIndexPath(indexPath).toString();
            auto button = ButtonUtils::messageButtonWithTarget<ContextButton>({});
            button->setContext(recipient);
            // The button's action is held by the button, and so by the cell, the table and this
            // screen. A strong pointer in it would close that circle, so it captures a weak one
            // and does nothing once the screen is gone.
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            // Clearing first leaves the action added next as the only one, so one tap calls
            // messagePressed once.
            button->removeAllActions();
            button->addAction(ui::ControlEventTouchUpInside, [weak, recipient](ui::Control&) {
                if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                    self->messagePressed(recipient);
            });
            ButtonUtils::sizeForTouchGuidelines(*button);
            button->setAccessibilityIdentifier(u"contactMessageButtonIdentifier"_s);
            accessory = button;
        } else if (indexPath.section == S::FaceTime) {
            accessory = faceTimeAccessoryView();
        }
        // Set even when null, which removes the button a reused cell had in its last row.
        cell.setAccessoryView(accessory);
        cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // A default for the sections the switch does not name: the FaceTime row, for example,
        // takes touches only if it was given buttons.
        bool interactive = accessory != nullptr;
        switch (indexPath.section) {
        case S::Header:
            interactive = true;
            break;
        case S::Phone:
            cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
            interactive = policies.hasTelephony();
            break;
        case S::Internet:
            cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
            // Rows 0 to 2 are the e-mail addresses and row 6 the web page, the same rows
            // displayDidSelectRow acts on. The two places have to change together.
            interactive = indexPath.row <= 2 || indexPath.row == 6;
            break;
        case S::Address:
            cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
            interactive = true;
            break;
        case S::Certificate:
            if (DeviceUtils::iPhone())
                cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
            interactive = indexPath.row == 0;
            break;
        default:
            break;
        }
        cell.setUserInteractionEnabled(interactive);
        if (interactive && indexPath.section != S::Header && cell.detailTextLabel())
            cell.detailTextLabel()->setTextColor(ColorUtils::AppPrimaryActionColor());
        // Edit mode may have left this label in the action colour, so black is put back.
        if (property)
            property->textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
        return;
    }
    // Edit mode.
    cell.setUserInteractionEnabled(true);
    cell.setAccessoryView(nullptr);
    if (property) {
        // One picker serves the date rows. The screen owns it and the cells get weak pointers.
        // Cells of other sections get an empty pointer, because a reused cell may still be linked
        // to the picker from a date row.
        property->setDirectDatePicker(indexPath.section == S::Dates
                                          ? std::weak_ptr<DirectedDatePicker>(datePicker_)
                                          : std::weak_ptr<DirectedDatePicker>());
        // The picker is made when the first date row is dressed. The pointer handed over just
        // above was still empty then, so it is handed over again here.
        if (indexPath.section == S::Dates && !datePicker_) {
            datePicker_ = std::make_shared<DirectedDatePicker>();
            datePicker_->setDatePickerMode(ui::DatePickerMode::Date);
            // Sharing the formatter of rows_ makes a picked date read like the dates already in
            // the table.
            datePicker_->setDateFormatter(rows_.dateFormatter());
            property->setDirectDatePicker(datePicker_);
        }
        // The last row loses its separator only when the section is full. In a section of three
        // rows, row 2 keeps its line as long as one of the three is empty, because the add button
        // then follows it.
        const bool last = indexPath.row == ContactViewRows::numberOfRowsInSection(indexPath.section) - 1;
        property->setBottomSeparatorHidden(last && !rows_.firstEmptyRowForSection(indexPath.section));
        // The action colour marks a label that can be tapped. editDidSelectRow tests the same
        // condition before it opens the label chooser, so the colour and the tap agree.
        property->textLabel()->setTextColor(rows_.hasEmptyRowInSection(indexPath.section)
                                                ? ColorUtils::AppPrimaryActionColor()
                                                : ColorUtils::appPrimaryBlackColor());
    }
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

// Repeats the dressing for a section after one of its rows was filled or emptied, because
// separators and label colours depend on the whole section. Rows the table has no cell for are
// skipped and get their look when they are displayed. `except` leaves out a row the caller has
// already reloaded.
void ContactViewController::reconfigureCellsForSection(qsizetype section,
                                                       const std::optional<ui::IndexPath>& except) {
    ui::TableView* table = tableView();
    for (qsizetype row = 0; row < ContactViewRows::numberOfRowsInSection(section); ++row) {
        const ui::IndexPath path{section, row};
        if (except && *except == path)
            continue;
        if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(path))
            willDisplayCell(*table, *cell, path);
    }
}

// ---------------------------------------------------------------- taps

void ContactViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (editing_)
        editDidSelectRow(indexPath);
    else
        displayDidSelectRow(indexPath);
}

// Telephone and address rows are deselected at once. An e-mail row keeps its selection until the
// action that sendEmailToRecipient gives the composer clears it.
void ContactViewController::displayDidSelectRow(const ui::IndexPath& indexPath) {
    ui::TableView* table = tableView();
    const auto& shown = rows_.contact();
    if (!shown)
        return;
    switch (indexPath.section) {
    case S::Certificate:
        if (indexPath.row == 0)
            showCertificate(indexPath);
        return;
    case S::Phone:
        if (services_->policies->hasTelephony()) {
            const QString number = rows_.fieldText(indexPath);
            // A null text means the contact has no such number. A text without any digit gets past
            // this test, but telephoneUrl then gives nothing to open.
            if (!number.isNull())
                openUrl(ContactUrls::telephoneUrl(number));
        }
        table->deselectRowAtIndexPath(indexPath, true);
        return;
    case S::Internet:
        if (indexPath.row <= 2)
            sendEmailToRecipient(rows_.valueForIndexPath(indexPath).toString(), shown->displayName());
        else if (indexPath.row == 6)
            openUrl(ContactUrls::webPageUrl(shown->webPage()));
        return;
    case S::Address:
        openUrl(ContactUrls::mapsUrl(
            ContactAddressPropertyCell::formatAddress(rows_.addressDictionary(indexPath.row))));
        table->deselectRowAtIndexPath(indexPath, true);
        return;
    default:
        return;
    }
}

void ContactViewController::showCertificate(const ui::IndexPath& indexPath) {
    const auto& info = rows_.certificateInfo();
    // The vector must not be empty, since its first element is read next. Only that first signing
    // certificate is shown.
    if (!info || info->signingCertificates.empty())
        return;
    auto details = std::make_shared<SMimeCertificateDetailsViewController>(info->signingCertificates.front());
    if (DeviceUtils::iPhone()) {
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(details, true);
        return;
    }
    // The content height is known only after a layout pass, and the popover takes its own height
    // from it.
    details->tableView()->layoutIfNeeded();
    details->setPreferredContentSize(QSizeF(410, details->tableView()->contentSize().height()));
    // The member keeps the popover alive after this method returns; storing a new one lets go of
    // the previous one.
    popover_ = std::make_shared<RotatablePopoverController>(details);
    popover_->presentPopoverFromDetailTextInIndexPath(indexPath, *tableView(), ui::PopoverArrowDirectionRight,
                                                      true);
}

void ContactViewController::sendEmailToRecipient(const QString& address, const QString& displayName) {
    const auto& shown = rows_.contact();
    if (address.isEmpty() || !shown || !services_->composer)
        return;
    // A contact that belongs to no account still gets a message; the composer is then handed an
    // empty account id.
    const QString accountId = shown->exchangeAccount() ? shown->exchangeAccount()->accountId() : QString();
    services_->composer->composeMessageToRecipient(
        *this, accountId, address, displayName, ui::weakAction(this, [](ContactViewController& self) {
            // The selection is looked up when the action runs, not remembered from the tap,
            // because it may have changed in between.
            if (const auto selected = self.tableView()->indexPathForSelectedRow())
                self.tableView()->deselectRowAtIndexPath(*selected, true);
        }));
}

void ContactViewController::messagePressed(const QString& recipient) {
    // willDisplayCell made the same checks when it created the button, but the policy may have
    // changed while the row stayed on screen.
    if (!services_->policies->allowMessaging() || !ui::MessageComposer::canSendText())
        return;
    if (!ui::MessageComposer::composeMessageToRecipient(recipient))
        presentAlert(fnd::localized(u"Message not sent. Retry later"), QString());
}

void ContactViewController::editDidSelectRow(const ui::IndexPath& indexPath) {
    // With no empty row left in the section there is no other label to move the value to, so the
    // tap does nothing. The range test relies on the numeric order of the ContactSections values;
    // reordering them changes which rows react.
    if (!rows_.hasEmptyRowInSection(indexPath.section) || indexPath.section < S::Phone ||
        indexPath.section > S::Dates)
        return;
    showLabelChooserForIndexPath(indexPath);
}

// Lets the user give a value another label. Labels belong to fixed rows, so choosing one means
// moving the value to another row, which moveValue does when Done is pressed. Each option carries
// its target as a list of section and row.
void ContactViewController::showLabelChooserForIndexPath(const ui::IndexPath& indexPath) {
    std::vector<RowOption> options;
    for (const ui::IndexPath& choice : rows_.labelChoicesForIndexPath(indexPath))
        options.push_back(RowOption::optionWithText(
            rows_.labelForIndexPath(choice), QVariantList{qlonglong(choice.section), qlonglong(choice.row)}));
    auto chooser = std::make_shared<SelectOptionsViewController>();
    chooser->setRowOptions(std::move(options));
    // Index 0 is preselected, and Done treats it as no change. That works only if
    // labelChoicesForIndexPath puts the tapped row's own label first.
    chooser->setSelectedIndex(0);
    // The chooser's navigation item holds the buttons, and the buttons hold their actions. A
    // strong pointer to the chooser in those actions would form a cycle that never frees it.
    std::weak_ptr<SelectOptionsViewController> weakChooser = chooser;
    // The item itself tells how the chooser was shown: with a popover set, that popover is
    // dismissed; without one, as on iPhone, the navigation controller presented around the chooser
    // is.
    const auto close = [weakChooser](BarButtonItemWithViewController& item) {
        if (const auto popover = item.popoverController()) {
            popover->dismissPopoverAnimated(true);
            return;
        }
        if (auto shown = weakChooser.lock())
            if (ui::NavigationController* navigation = shown->navigationController())
                navigation->dismissViewControllerAnimated(true);
    };
    auto done = std::make_shared<BarButtonItemWithViewController>();
    auto cancel = std::make_shared<BarButtonItemWithViewController>();
    const ui::IndexPath tapped = indexPath;
    done->configureSystemItem(
        ui::BarButtonSystemItem::Done,
        ui::weakAction(this,
                       [weakChooser, tapped, close](ContactViewController& self, ui::BarButtonItem& item) {
                           auto shown = weakChooser.lock();
                           if (shown && shown->selectedIndex().value_or(0) != 0) {
                               const QVariantList chosen = shown->valueForSelectedIndex().toList();
                               if (chosen.size() == 2)
                                   self.moveValue(tapped, {chosen[0].toLongLong(), chosen[1].toLongLong()});
                           }
                           // The cast is valid because this action is attached only to the item
                           // created above with exactly this type.
                           close(static_cast<BarButtonItemWithViewController&>(item));
                       }));
    cancel->configureSystemItem(ui::BarButtonSystemItem::Cancel, [close](ui::BarButtonItem& item) {
        close(static_cast<BarButtonItemWithViewController&>(item));
    });
    done->setViewController(chooser);
    cancel->setViewController(chooser);
    chooser->navigationItem().setRightBarButtonItem(done);
    chooser->navigationItem().setLeftBarButtonItem(cancel);
    if (DeviceUtils::iPhone()) {
        auto navigation = std::make_shared<AppNavigationController>(chooser, false);
        presentViewController(navigation, true);
        return;
    }
    auto navigation = std::make_shared<AppNavigationController>(chooser, true);
    auto popover = std::make_shared<RotatablePopoverController>(navigation);
    // The popover must be set on both buttons before it is shown, or close would take the path for
    // a presented controller.
    done->setPopoverController(popover);
    cancel->setPopoverController(popover);
    // Lays out the list first, so that the content height read below covers its rows.
    chooser->tableView()->layoutIfNeeded();
    // The list's height at the popover's usual width (the table has no width of its own yet, so its
    // content size alone left a sliver of a popover with the labels cut to "...").
    navigation->setPreferredContentSize(QSizeF(320, chooser->tableView()->contentSize().height()));
    popover_ = popover;
    popover->presentPopoverFromTextInIndexPath(
        indexPath, *tableView(), ui::PopoverArrowDirectionUp | ui::PopoverArrowDirectionDown, true);
}

// Moves a value to the row of another label. For telephone row 1 and free row 4, the value is read
// from row 1, row 1 is emptied, row 4 is filled, and the table then swaps the two rows on screen.
void ContactViewController::moveValue(const ui::IndexPath& from, const ui::IndexPath& to) {
    if (from == to)
        return;
    QVariant value = rows_.valueForIndexPath(from);
    // The value has to be read before the source row is cleared. Dates travel as date values and
    // text rows as their field text; an address keeps what valueForIndexPath returned. A missing
    // date or a null text becomes an invalid variant.
    if (from.section == S::Dates)
        value = rows_.fieldDate(from.row) ? QVariant::fromValue(*rows_.fieldDate(from.row)) : QVariant();
    else if (from.section != S::Address && from.section != S::Header)
        value = rows_.fieldText(from).isNull() ? QVariant() : QVariant(rows_.fieldText(from));
    setValueForIndexPath(QVariant(), from);
    // With nothing to move, the target gets its section's blank data instead of no value, so the
    // chosen row stays open for typing.
    setValueForIndexPath(value.isValid() ? value : ContactViewRows::blankDataForSection(to.section), to);
    ui::TableView* table = tableView();
    // The data has already moved, but the cell at `from` is the one that will slide to `to`, so it
    // gets the target's label and value before the animation.
    if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(from))
        if (auto* property = dynamic_cast<ContactPropertyCell*>(cell))
            property->configureWithLabel(rows_.labelForIndexPath(to), rows_.valueForIndexPath(to));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    table->performBatchUpdates(
        [table, from, to] {
            // Two opposite moves make a swap, which leaves the section's row count unchanged as
            // the table expects.
            table->moveRowAtIndexPath(from, to);
            table->moveRowAtIndexPath(to, from);
        },
        [weak, from, to](bool) {
            // The completion can run after the screen is gone, hence the weak pointer. Both rows
            // are reloaded so that their cells again match the paths they now stand at.
            if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                self->tableView()->reloadRowsAtIndexPaths({from, to}, ui::TableViewRowAnimation::None);
        });
}

// ---------------------------------------------------------------- removing and adding values

bool ContactViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    switch (indexPath.section) {
    case S::Header:
    case S::Phone:
    case S::Internet:
    case S::Address:
    case S::Company:
    case S::Personal:
    case S::Dates:
    case S::Notes:
        // The header is editable too but gets no delete control, because
        // editingStyleForRowAtIndexPath gives None for it.
        return editing_;
    default:
        return false;
    }
}

ui::TableViewCellEditingStyle
ContactViewController::editingStyleForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Like editDidSelectRow, this depends on the numeric order of the section values.
    return indexPath.section >= S::Phone && indexPath.section <= S::Notes
               ? ui::TableViewCellEditingStyle::Delete
               : ui::TableViewCellEditingStyle::None;
}

void ContactViewController::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                               const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    // The value goes first, because the reloads below ask for the row's height and cell again. An
    // invalid variant means no value, unlike the blank data of addRowButtonPressed, which keeps a
    // row open.
    setValueForIndexPath(QVariant(), indexPath);
    table.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
    // The other rows' separators and label colours depend on whether the section has an empty row,
    // which it now has. The deleted row was just reloaded and is left out.
    reconfigureCellsForSection(indexPath.section, indexPath);
    // The add button may come back.
    table.reloadSections({indexPath.section}, ui::TableViewRowAnimation::None);
}

// Opens the section's first empty row for typing. The row exists already with height 0, so adding
// means storing blank data and letting the table show it; a full section is left as it is.
void ContactViewController::addRowButtonPressed(qsizetype section) {
    const auto row = rows_.firstEmptyRowForSection(section);
    if (!row)
        return;
    const ui::IndexPath path{section, *row};
    setValueForIndexPath(ContactViewRows::blankDataForSection(section), path);
    ui::TableView* table = tableView();
    table->performBatchUpdates([table, path] {
        // Deleting and inserting the same path keeps the row count unchanged while the reopened
        // row slides in from the right.
        table->deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
        table->insertRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Right);
    });
    // The first layout gives the new row its place, so that its rectangle can be scrolled to. The
    // second one lays out the table at the new position, so that a cell for the row can be found
    // below.
    table->layoutIfNeeded();
    table->scrollRectToVisible(table->rectForRowAtIndexPath(path), false);
    table->layoutIfNeeded();
    if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(path)) {
        // Notes and addresses put the cursor into a field of theirs; other cells take the focus
        // themselves.
        if (auto* notes = dynamic_cast<TextViewValueControllerCell*>(cell))
            notes->detailTextView()->becomeFirstResponder();
        else if (auto* address = dynamic_cast<ContactAddressPropertyCell*>(cell))
            address->firstField()->becomeFirstResponder();
        else
            cell->becomeFirstResponder();
    }
    // That was the last empty row: the add button has to go, and the labels can no longer be
    // moved, so the section is dressed and loaded again.
    if (!rows_.firstEmptyRowForSection(section)) {
        reconfigureCellsForSection(section, std::nullopt);
        table->reloadSections({section}, ui::TableViewRowAnimation::None);
    }
}

// ---------------------------------------------------------------- headers and footers

double ContactViewController::standardHeaderHeight() const {
    return TableSectionHeader::heightForStandardHeader() + 6;
}

bool ContactViewController::excludeHeaderForPropertySection(qsizetype section) const {
    // The certificate and alias rows are 0 high in edit mode, and a header would stand above
    // nothing.
    return section == S::Header || (editing_ && (section == S::Certificate || section == S::Alias));
}

QString ContactViewController::titleForHeaderInSection(ui::TableView&, qsizetype section) {
    // In edit mode a section without data keeps its title, because the user can add a value to it;
    // the FaceTime section has nothing to add and loses it.
    if ((!editing_ && !rows_.hasDataForSection(section)) || (editing_ && section == S::FaceTime) ||
        excludeHeaderForPropertySection(section))
        return QString();
    return ContactViewRows::titleForHeaderInSection(section);
}

std::optional<double> ContactViewController::heightForHeaderInSection(ui::TableView&, qsizetype section) {
    const int type = rows_.sectionType(section);
    // Editing keeps the full height even for a section without data, although
    // viewForHeaderInSection makes a view only where there is data. Sections without a header get
    // 0.01 points, too little to show as a gap.
    if (type == 2 && (rows_.hasDataForSection(section) || editing_))
        return excludeHeaderForPropertySection(section) ? 0.01 : standardHeaderHeight();
    if (type == 1)
        return standardHeaderHeight();
    return 0.01;
}

std::shared_ptr<ui::View> ContactViewController::viewForHeaderInSection(ui::TableView&, qsizetype section) {
    const QString title = ContactViewRows::titleForHeaderInSection(section);
    if (title.isEmpty() || !rows_.hasDataForSection(section) || (editing_ && section == S::FaceTime) ||
        excludeHeaderForPropertySection(section))
        return nullptr;
    if (section == S::Certificate) {
        auto header = std::make_shared<BottomLineWithImageTableSectionHeader>(title, 16);
        const auto& info = rows_.certificateInfo();
        // Missing signature information counts as untrusted.
        header->setImage(info && info->isCertTrusted() ? ImageUtils::trustedSignedImage()
                                                       : ImageUtils::untrustedSignedImage());
        return header;
    }
    return std::make_shared<BottomLineTableSectionHeader>(title, 16);
}

std::optional<double> ContactViewController::heightForFooterInSection(ui::TableView&, qsizetype section) {
    // These conditions must stay the same as in viewForFooterInSection: if they differed, the add
    // button would get no height or an empty strip would stand in its place.
    const bool button = editing_ && section != S::Alias &&
                        !ContactViewRows::titleForFooterInSection(section).isEmpty() &&
                        rows_.hasEmptyRowInSection(section);
    return button ? FontDynamicType::defaultScaledRowHeight() : 0.0;
}

std::shared_ptr<ui::View> ContactViewController::viewForFooterInSection(ui::TableView&, qsizetype section) {
    const QString title = ContactViewRows::titleForFooterInSection(section);
    if (!editing_ || title.isEmpty() || section == S::Alias || !rows_.hasEmptyRowInSection(section))
        return nullptr;
    // The action holds the screen weakly and the section by value, so it stays valid however long
    // the table keeps the button.
    auto button = ButtonUtils::customButtonWithTitle<ContextButton>(
        title, ColorUtils::AppPrimaryActionColor(), FontUtils::helveticaNeueBody(),
        ui::weakAction(this, [section](ContactViewController& self) { self.addRowButtonPressed(section); }));
    button->setContext(qlonglong(section));
    button->setAccessibilityIdentifier(title);
    button->setBackgroundColor(ColorUtils::AppBackgroundColor());
    return button;
}

// ---------------------------------------------------------------- scrolling

void ContactViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (firstResponderController_)
        firstResponderController_->scrollViewDidScroll(scrollView);
}

void ContactViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // Only a drag by the user arrives here; the scrolling done by addRowButtonPressed leaves the
    // banner in place.
    if (banner_)
        banner_->dismiss();
}
