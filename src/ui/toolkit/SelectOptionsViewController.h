// The option list: a table screen for choosing one value from a short list, with the selected row
// marked (a check mark accessory, or in mode 1 an opaque check image where the other rows hold a
// transparent one) and an optional explanatory text above the list. When it is popped or
// dismissed it calls its pop action with itself, and the opener reads valueForSelectedIndex. On a
// tablet, choosing a row fires the right bar button (Done) at once. Main thread only.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/TableViewController.h"

#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PaddedLabel;

struct RowOption {
    QString text;
    QVariant data;
    static RowOption optionWithText(const QString& text, const QVariant& data) { return {text, data}; }
};

class SelectOptionsViewController : public ui::TableViewController {
public:
    enum DisplayMode : qint64 { DisplayModeCheckmarkAccessory = 0, DisplayModeCheckImage = 1 };
    using PopAction = std::function<void(SelectOptionsViewController&)>;

    SelectOptionsViewController();
    ~SelectOptionsViewController() override;

    bool allowDeselect() const { return allowDeselect_; }
    void setAllowDeselect(bool allow) { allowDeselect_ = allow; }
    const std::vector<RowOption>& rowOptions() const { return rowOptions_; }
    void setRowOptions(std::vector<RowOption> options) { rowOptions_ = std::move(options); }
    QString optionsHeaderText() const { return optionsHeaderText_; }
    void setOptionsHeaderText(const QString& text) { optionsHeaderText_ = text; }
    std::optional<qint64> selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::optional<qint64> index);
    qint64 selectOptionDisplayMode() const { return displayMode_; }
    void setSelectOptionDisplayMode(qint64 mode);
    // The action runs with the screen when it goes away; `target` (optional) must still be alive.
    void setPopTarget(const std::weak_ptr<void>& target, PopAction action);
    // The selected option's data; invalid without a selection.
    QVariant valueForSelectedIndex() const;
    QSizeF preferredContentSize();
    const ui::Image& checkImage();
    // The header above the list (made while there is header text), or null.
    PaddedLabel* optionsHeader();

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void scaleDynamicType() override;

    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override {
        return qsizetype(rowOptions_.size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;

private:
    void mark(ui::TableViewCell* cell, bool marked);

    bool allowDeselect_ = false;
    std::vector<RowOption> rowOptions_;
    QString optionsHeaderText_;
    std::optional<qint64> selectedIndex_;
    qint64 displayMode_ = DisplayModeCheckmarkAccessory;
    std::weak_ptr<void> popTarget_;
    bool hasPopTarget_ = false;
    PopAction popAction_;
    std::optional<ui::Image> checkImage_;
    std::shared_ptr<PaddedLabel> optionsHeader_;
};
