#include "diagnostics/ui/EASTestTableExt.h"

#include "diagnostics/ui/EASTestLook.h"
#include "platform/ui/TextField.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SettingsCells.h"

namespace EASTestExt {

void tvnReloadSection(ui::TableView& table, qsizetype section, ui::TableViewRowAnimation animation) {
    table.reloadSections({section}, animation);
}

std::optional<ui::IndexPath> tvnIndexPathForCellContainingView(ui::TableView& table, const ui::View* view) {
    for (const ui::View* current = view; current; current = current->superview()) {
        if (const auto* cell = dynamic_cast<const ui::TableViewCell*>(current))
            return table.indexPathForCell(cell);
    }
    return std::nullopt;
}

ui::TextField* textFieldAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    ui::TableViewCell* cell = table.cellForRowAtIndexPath(indexPath);
    if (!cell)
        return nullptr;
    for (const auto& subview : cell->contentView()->subviews()) {
        if (auto* field = dynamic_cast<ui::TextField*>(subview.get()))
            return field;
    }
    return nullptr;
}

void deleteIndexPathFromVisibility(ui::TableView& table, const std::optional<ui::IndexPath>& indexPath) {
    if (!indexPath || !table.cellForRowAtIndexPath(*indexPath))
        return;
    table.beginUpdates();
    table.deleteRowsAtIndexPaths({*indexPath}, ui::TableViewRowAnimation::Fade);
    table.endUpdates();
}

void reloadIndexPath(ui::TableView& table, const std::optional<ui::IndexPath>& indexPath) {
    if (!indexPath || !table.cellForRowAtIndexPath(*indexPath))
        return;
    table.reloadRowsAtIndexPaths({*indexPath}, ui::TableViewRowAnimation::Fade);
}

std::shared_ptr<TextFieldCell>
allocTextFieldCellWithTitle(const QString& title, const QString& placeholder, const QString& textFieldText,
                            const ui::Font& font, double columnWidth,
                            const std::weak_ptr<ui::TextFieldDelegate>& delegate) {
    auto cell = std::make_shared<TextFieldCell>(ui::TableViewCellStyle::Default);
    ui::Label* label = cell->titleLabel();
    label->setText(title);
    label->setFont(font);
    label->setTextColor(settingsCellTextLabelTextColor());
    ui::TextField* field = cell->textField();
    field->setKeyboardType(ui::KeyboardType::Default);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setReturnKeyType(ui::ReturnKeyType::Next);
    ui::TextAttributes placeholderLook;
    placeholderLook.foregroundColor = accountSettingsTextFieldPlaceHolderTextColor();
    field->setAttributedPlaceholder(ui::AttributedString(placeholder, placeholderLook));
    field->setText(textFieldText);
    field->setFont(font);
    field->setTextColor(Qt::black);
    field->setDelegate(delegate);
    cell->setTextFieldColumn(columnWidth);
    cell->setTitleLabelLeftMargin(20);
    cell->setGapBetweenTitleLableAndTextField(20);
    return cell;
}

ui::IndexPath indexPathInServerSectionForRow(qsizetype row) {
    return ui::IndexPath{0, row};
}

bool indexPathEqualsIndexPath(const std::optional<ui::IndexPath>& a, const std::optional<ui::IndexPath>& b) {
    return a && b && a->row == b->row && a->section == b->section;
}

qsizetype containsIndexPath(const std::vector<ui::IndexPath>& list, const ui::IndexPath& indexPath) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (indexPathEqualsIndexPath(list[i], indexPath))
            return qsizetype(i);
    }
    return kNotFound;
}

void removeIndexPath(std::vector<ui::IndexPath>& list, const ui::IndexPath& indexPath) {
    const qsizetype at = containsIndexPath(list, indexPath);
    if (at != kNotFound)
        list.erase(list.begin() + at);
}

void addIndexPath(std::vector<ui::IndexPath>& list, const ui::IndexPath& indexPath) {
    if (containsIndexPath(list, indexPath) == kNotFound)
        list.push_back(indexPath);
}

qsizetype tvnIndexOfCaseInsensitiveString(const QStringList& list, const QString& string) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].compare(string, Qt::CaseInsensitive) == 0)
            return i;
    }
    return kNotFound;
}

qsizetype tvnIndexOfCaseInsensitiveString(const QVariantList& list, const QString& string) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].typeId() == QMetaType::QString &&
            list[i].toString().compare(string, Qt::CaseInsensitive) == 0)
            return i;
    }
    return kNotFound;
}

} // namespace EASTestExt
