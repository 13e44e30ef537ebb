// Views that tell the user how an operation went:
// - StatusView: a full-screen overlay over a blurred picture of the screen with a spinner and a
//   progress text, then a success image and message that fade away by themselves. The caller sizes
//   it, adds it over the view it covers and removes it when the operation ends.
// - StatusIndicatorView: an inline strip with a status image, a wrapping message and an optional
//   "Details" button.
// - InAppNotificationViewer / InAppNotificationView: a banner across the top of a screen with a text
//   and a close button, dismissed by a tap anywhere on it.
// - PopupMessage: a rounded text bubble centred in a view, fading out over 1.3 s.
// Main thread only.
#pragma once

#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <functional>
#include <memory>

class IndeterminateProgressView;
class PaddedLabel;

class StatusView : public ui::View {
public:
    explicit StatusView(const QRectF& frame = {});

    // The busy state: the blurred screen, the spinner turning and the progress text under it.
    void showBusyWithProgressText(const QString& text);
    void showSuccessMessage(const QString& message, std::function<void(bool)> completion = {});
    // The success image with the messages; fades out after 3 s (0.3 s), then empties itself and calls
    // the completion with true.
    void showSuccessMessage(const QString& message, const QString& secondaryMessage,
                            std::function<void(bool)> completion);
    // Ends the busy state and shows the alert (logged as shown) from the view controller, when its
    // view is in a window.
    void showFailureAlert(const std::shared_ptr<ui::AlertController>& alert,
                          ui::ViewController* viewController);

    // The parts (made on first use of the getters; null when they do not exist now).
    IndeterminateProgressView* busyIndicator();
    ui::Label* progressLabel();
    ui::ImageView* backgroundImageView();
    ui::Label* messageLabel() const { return messageLabel_.get(); }
    ui::Label* secondaryMessageLabel() const { return secondaryMessageLabel_.get(); }
    ui::ImageView* imageView() const { return imageView_.get(); }
    bool hasBusyIndicator() const { return busyIndicator_ != nullptr; }

    void layoutSubviews() override;

private:
    ui::Label* makeMessageLabel();
    ui::Label* makeSecondaryMessageLabel();
    void dropBusyParts();

    std::shared_ptr<IndeterminateProgressView> busyIndicator_;
    std::shared_ptr<ui::Label> progressLabel_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Label> secondaryMessageLabel_;
    std::shared_ptr<ui::ImageView> imageView_;
};

class StatusIndicatorView : public ui::View {
public:
    using DetailsCallback = std::function<void(ui::Button&)>;

    StatusIndicatorView(const QString& message = {}, const ui::Image& statusImage = {},
                        DetailsCallback detailsButtonCallback = {});

    void setMessageLabelText(const QString& text);
    // Also sizes the image view's bounds to the image.
    void setStatusImage(const ui::Image& image);
    // The Details button shows only while there is a callback.
    void setDetailsButtonTapCallback(DetailsCallback callback);
    void onDetailsButtonPressed();

    ui::ImageView* statusImageView();
    DynamicTypeLabel* messageLabel();
    DynamicTypeButton* detailsButton();

    // The message width for a strip of width w.
    double widthForDetailsForWidth(double width);
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void scaleDynamicType();
    void layoutSubviews() override;

private:
    double imageSpace() const;
    double detailsWidthForWidth(double width) const;

    std::shared_ptr<ui::ImageView> statusImageView_;
    std::shared_ptr<DynamicTypeLabel> messageLabel_;
    std::shared_ptr<DynamicTypeButton> detailsButton_;
    DetailsCallback callback_;
};

class InAppNotificationView : public ui::View {
public:
    explicit InAppNotificationView(const QString& notificationText);

    ui::Button* dismissButton() const { return dismissButton_.get(); }
    ui::Label* notificationTextLabel() const { return textLabel_.get(); }
    // Takes the banner away from its superview (in a view transition of 0.3 s).
    void onDismissButtonPressed();

    static double notificationTextLabelWidthForNotificationViewWidth(double width);
    // The text's height in the caption font within the label width, at least 32.
    static double heightForNotificationText(const QString& text, double availableWidth);

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Button> dismissButton_;
    std::shared_ptr<ui::Label> textLabel_;
};

class InAppNotificationViewer : public std::enable_shared_from_this<InAppNotificationViewer> {
public:
    static std::shared_ptr<InAppNotificationViewer>
    notificationViewerForNotificationText(const QString& text);

    // The banner across the top of the controller's view, as high as its text needs.
    void showInViewController(ui::ViewController& controller);
    void dismiss();

    const std::shared_ptr<InAppNotificationView>& contentView() const { return contentView_; }
    QString notificationText() const { return text_; }

private:
    std::shared_ptr<InAppNotificationView> contentView_;
    QString text_;
};

class PopupMessage : public std::enable_shared_from_this<PopupMessage> {
public:
    PopupMessage();
    // A new popup showing the message in the view (alive until its fade ends).
    static std::shared_ptr<PopupMessage> showMessage(const QString& message, ui::View& view);
    void showMessageInView(const QString& message, ui::View& view);
    PaddedLabel* messageLabel() const;

private:
    std::shared_ptr<PaddedLabel> messageLabel_;
};
