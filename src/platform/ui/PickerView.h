// A picker view: one turning wheel per component, each showing its rows under a selection band
// across the middle.
//
// Rows come from the data source (components, rows per component) and the delegate (each row's
// view, given the view that scrolled away for reuse, else its attributed or plain title in a
// centred label; row heights and component widths, else 32 points and an equal share of the
// width). Components stand left to right, right to left in a right-to-left layout.
//
// Turning: a drag turns the wheel under the finger; let go, it runs on with the finger's speed
// (taken from the events' own timestamps), slows down and settles with a row in the band; a tap
// on a row above or below the band turns it into the band; the mouse wheel turns row by row. Past
// the first or last row the wheel gives at half the finger's speed and springs back. Once a wheel
// the user turned has settled on another row, the delegate hears didSelectRow; selectRow in code
// tells nothing. A component may repeat its rows without end (the date picker's hours and
// minutes). Main thread only.
#pragma once

#include "platform/ui/Text.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual qsizetype numberOfComponentsInPickerView(PickerView& pickerView) = 0;
    virtual qsizetype numberOfRowsInComponent(PickerView& pickerView, qsizetype component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<double> widthForComponent(PickerView& /*pickerView*/, qsizetype /*component*/) {
        return std::nullopt;
    }
    virtual std::optional<double> rowHeightForComponent(PickerView& /*pickerView*/, qsizetype /*component*/) {
        return std::nullopt;
    }
    virtual std::optional<QString> titleForRow(PickerView& /*pickerView*/, qsizetype /*row*/,
                                               qsizetype /*component*/) {
        return std::nullopt;
    }
    virtual std::optional<AttributedString>
    attributedTitleForRow(PickerView& /*pickerView*/, qsizetype /*row*/, qsizetype /*component*/) {
        return std::nullopt;
    }
    // The row's view; `reusingView` is one that scrolled away from this component (or null).
    virtual std::shared_ptr<View> viewForRow(PickerView& /*pickerView*/, qsizetype /*row*/,
                                             qsizetype /*component*/,
                                             const std::shared_ptr<View>& /*reusingView*/) {
        return nullptr;
    }
    virtual void didSelectRow(PickerView& /*pickerView*/, qsizetype /*row*/, qsizetype /*component*/) {}
};

class PickerView : public View {
public:
    static constexpr double kDefaultHeight = 216;
    static constexpr double kDefaultRowHeight = 32;

    // An empty frame gives 320 x 216 points.
    explicit PickerView(const QRectF& frame = {});
    ~PickerView() override;

    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::weak_ptr<PickerViewDataSource>& dataSource);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<PickerViewDelegate>& delegate);

    // The counts as last loaded.
    qsizetype numberOfComponents();
    qsizetype numberOfRowsInComponent(qsizetype component);
    QSizeF rowSizeForComponent(qsizetype component);

    // Asks the data source and delegate again (rows keep their selection where it still exists).
    void reloadAllComponents();
    void reloadComponent(qsizetype component);

    // Turns the wheel to the row (animated: over 0.3 s); the delegate hears nothing.
    void selectRow(qsizetype row, qsizetype component, bool animated);
    // The row in the band (-1: none, the component has no rows).
    qsizetype selectedRowInComponent(qsizetype component);
    // The view showing the row now, or null when it is out of sight.
    View* viewForRow(qsizetype row, qsizetype component);
    // The wheel of the component (its view), or null.
    View* wheelForComponent(qsizetype component);

    // Kept for callers; the band's lines are always drawn.
    bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
    void setShowsSelectionIndicator(bool shows) { showsSelectionIndicator_ = shows; }

    // The component's rows repeat without end (turning past the last row comes to the first).
    void setRepeatsRows(qsizetype component, bool repeats);
    bool repeatsRows(qsizetype component) const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    class Wheel;
    class Overlay;
    friend class Wheel;

    void ensureLoaded();
    void wheelDidSettle(Wheel& wheel, qsizetype row);
    std::shared_ptr<View> makeRowView(qsizetype component, qsizetype row,
                                      const std::shared_ptr<View>& reusing);
    double rowHeightFor(qsizetype component);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<std::shared_ptr<Wheel>> wheels_;
    std::vector<bool> repeats_;
    std::shared_ptr<View> overlay_;
    bool loaded_ = false;
    bool showsSelectionIndicator_ = false;
};

} // namespace ui
