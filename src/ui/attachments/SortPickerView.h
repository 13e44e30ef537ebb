// The sort chooser of the attachments browser: a bar with Cancel, a title and Done above two wheels,
// the sort key on the left ("Size", "Name", "Date") and the direction on the right, whose labels
// follow the key ("Smallest"/"Largest", "A-Z"/"Z-A", "Newest"/"Oldest"); a turned key keeps the
// direction row. The selected row of each wheel is in the primary action colour.
//
// SortPickerViewController shows it: as a popover under the sort button where the window is wide
// (a tablet in a regular-width layout), otherwise as a sheet sliding up from the bottom over a
// dimmed screen (a tap on the dimmed part closes it). Done tells the delegate the two rows once,
// then closes; Cancel and the background tap tell it nothing. While it is up the shell does not
// switch between its navigation controllers. Main thread only.
#pragma once

#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"

#include <functional>
#include <memory>

namespace ui {
class BarButtonItem;
class Toolbar;
} // namespace ui
class SortPickerView;
class SortPickerViewController;

class SortPickerViewDelegate {
public:
    virtual ~SortPickerViewDelegate() = default;
    virtual void sortPickerViewDidSelect(SortPickerView& picker, qsizetype sortOption,
                                         qsizetype sortOrderOption) = 0;
};

class SortPickerView : public ui::View, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    static constexpr double kPickerHeight = 162;
    static constexpr double kHeight = 44 + kPickerHeight;

    // Made with std::make_shared, then setUp() once.
    // `switchLock` is held while the picker shows (the shell switches no screens meanwhile).
    SortPickerView(const QString& title, std::weak_ptr<SortPickerViewDelegate> delegate, qsizetype sortOption,
                   qsizetype sortOrderOption, std::function<void(bool locked)> switchLock = {});
    void setUp();

    qsizetype selectedSortOption() const { return sortOption_; }
    qsizetype selectedSortOrderOption() const { return sortOrderOption_; }
    const QString& title() const { return title_; }
    ui::Toolbar* sortActionToolbar() const { return toolbar_.get(); }
    ui::PickerView* pickerView() const { return picker_.get(); }
    SortPickerViewController* sortPickerViewController() const { return controller_.get(); }

    // The wheel texts: key rows 0-2, and the direction rows of a key.
    static QString sortOptionTitle(qsizetype option);
    static QString sortOrderTitle(qsizetype option, qsizetype order);

    void presentPickerViewWithCompletionHandler(std::function<void()> completion,
                                                ui::ViewController& presenter, ui::View& sortButton);
    void dismissPickerViewWithCompletion(std::function<void()> completion);
    void pickerCancelClicked();
    void pickerDoneClicked();

    // ---- The wheels
    qsizetype numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    qsizetype numberOfRowsInComponent(ui::PickerView& pickerView, qsizetype component) override;
    std::optional<double> rowHeightForComponent(ui::PickerView& pickerView, qsizetype component) override;
    std::shared_ptr<ui::View> viewForRow(ui::PickerView& pickerView, qsizetype row, qsizetype component,
                                         const std::shared_ptr<ui::View>& reusingView) override;
    void didSelectRow(ui::PickerView& pickerView, qsizetype row, qsizetype component) override;

    void layoutSubviews() override;

private:
    void colourRows(qsizetype component);

    QString title_;
    std::weak_ptr<SortPickerViewDelegate> delegate_;
    std::function<void(bool locked)> switchLock_;
    qsizetype sortOption_;
    qsizetype sortOrderOption_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<SortPickerViewController> controller_;
};

class SortPickerViewController : public ui::ViewController,
                                 public ui::PopoverPresentationControllerDelegate,
                                 public ui::ViewControllerTransitioningDelegate,
                                 public ui::ViewControllerAnimatedTransitioning {
public:
    static constexpr double kDuration = 0.3;

    explicit SortPickerViewController(std::function<void(bool locked)> switchLock)
        : switchLock_(std::move(switchLock)) {}

    void loadView() override;
    void viewWillLayoutSubviews() override;
    void showPickerView(const std::shared_ptr<SortPickerView>& pickerView, std::function<void()> completion,
                        ui::ViewController& presenter, ui::View& sortButton);
    void dismissWithCompletion(std::function<void()> completion);
    // The tap on the dimmed background.
    void dismissPickerView();
    SortPickerView* pickerView() const { return pickerView_.get(); }
    // The dimmed background (shown as a sheet only).
    ui::View* dimmingView() const { return dim_.get(); }

    std::optional<ui::ModalPresentationStyle>
    adaptivePresentationStyle(ui::PopoverPresentationController& p,
                              const ui::TraitCollection& traits) override;
    // A tap outside the popover closed it: the shell may switch again.
    void popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController& p) override;
    void
    presentationControllerWillPresentWithAdaptiveStyle(ui::PopoverPresentationController& p,
                                                       ui::ModalPresentationStyle style,
                                                       const ui::PresentationTransitionCoordinator*) override;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(ui::ViewController& presented, ui::ViewController& presenting,
                                              ui::ViewController& source) override;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(ui::ViewController& dismissed) override;
    double transitionDuration(const ui::ViewControllerContextTransitioning* context) override;
    void animateTransition(const std::shared_ptr<ui::ViewControllerContextTransitioning>& context) override;

private:
    void layOutAsSheet();
    void setSwitchingPrevented(bool prevented);

    std::shared_ptr<SortPickerView> pickerView_;
    std::shared_ptr<ui::View> dim_;
    bool asSheet_ = false;
    std::function<void(bool locked)> switchLock_;
};
