// Pull to refresh: a control that sits above the content of a scroll view (or table view) and starts
// a refresh when the user drags the content down past it and lets go.
//
// While the finger pulls the content down from its top, the scroll view follows at half speed (the
// rubber band) and the control shows how far the pull has come. Let go past the threshold (the
// control's height, 60 points) and the control starts refreshing: it turns its spinner on, the
// scroll view keeps it in sight (the top content inset grows by its height) and its value-changed
// actions run once. endRefreshing gives the room back. beginRefreshing from code shows the spinner
// without sending value-changed, as on the device. Main thread only.
#pragma once

#include "platform/ui/Control.h"

namespace ui {

class ActivityIndicatorView;
class ScrollView;

class RefreshControl : public Control {
public:
    static constexpr double kHeight = 60;

    RefreshControl();

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    QString title() const { return title_; }
    void setTitle(const QString& title);
    // How far the content is pulled past its top, from 0 to 1 (the threshold), while dragging.
    double pullProgress() const { return progress_; }

    // --- called by the scroll view that holds the control
    void scrollViewPulled(double distance);
    // The finger let go with the content pulled down by `distance`: starts a refresh past the
    // threshold; true when it did.
    bool scrollViewReleased(double distance);
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    ScrollView* scrollView() const;
    void setRefreshing(bool refreshing);

    std::shared_ptr<ActivityIndicatorView> spinner_;
    QString title_;
    double progress_ = 0;
    bool refreshing_ = false;
    // The top inset the refreshing state added to the scroll view (none when it began refreshing
    // before it was in one), which is what ending it takes away.
    double addedInset_ = 0;
};

} // namespace ui
