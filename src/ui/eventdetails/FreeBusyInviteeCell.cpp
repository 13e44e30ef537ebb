/*
 * Draws one invitee row: a status image or a spinner in the same place, followed by the name.
 * Configuring the cell first decides whether the row has a status image at all, then applies the
 * status, which switches between image and spinner. Both steps only request a layout;
 * layoutSubviews later sets the frames from the image size and that same decision.
 */
#include "ui/eventdetails/FreeBusyInviteeCell.h"

#include "calendar/CalendarUtils.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

#include <cmath>

using namespace Qt::StringLiterals;

// The requested style is ignored: the cell is built as Default and places its subviews itself.
FreeBusyInviteeCell::FreeBusyInviteeCell(ui::TableViewCellStyle, const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSeparatorInset(ui::EdgeInsets{0, 16, 0, 16});
    spinner_ = std::make_shared<IndeterminateProgressView>(IndeterminateProgressViewStyleNormal);
    spinner_->setAllowHighlighted(false);
    spinner_->setHidden(true);
    spinner_->setAccessibilityIdentifier(u"FreeBusyInviteeProgress"_s);
    contentView()->addSubview(spinner_);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

FreeBusyInviteeCell::FreeBusyInviteeCell(const QString& reuseIdentifier)
    : FreeBusyInviteeCell(ui::TableViewCellStyle::Default, reuseIdentifier) {}

void FreeBusyInviteeCell::configureCellWithName(const QString& name, quint32 status,
                                                bool serverSupportsFreeBusy) {
    textLabel()->setText(name);
    textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    textLabel()->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural
                                                                             : ui::TextAlignment::Left);
    // Must be set before the status is applied, since setFreeBusyInviteeStatus returns at once
    // when no image is shown.
    showImage_ = serverSupportsFreeBusy;
    imageView()->setHidden(!showImage_);
    // A reused cell may still be spinning, and without free/busy support the status call below
    // would not stop it.
    spinner_->setHidden(true);
    spinner_->stopAnimating();
    setFreeBusyInviteeStatus(status);
    setNeedsLayout();
}

// Translates the attendee's response into an invite status; the status image appears only in the
// organizer's view.
void FreeBusyInviteeCell::configureCellWithNameActiveSyncAttendeeResponseType(const QString& name,
                                                                              qint64 responseType,
                                                                              bool forOrganizerView) {
    configureCellWithName(name, InviteRecipient::inviteStatusFromActiveSyncAttendeeStatus(responseType),
                          forOrganizerView);
}

void FreeBusyInviteeCell::setFreeBusyInviteeStatus(quint32 status) {
    if (!showImage_)
        return;
    ImageViewUtils::setInviteeStatusImageForState(*imageView(), status);
    ImageViewUtils::setAccessibilityIdentifierForInviteeStatus(*imageView(), status);
    imageView()->setHidden(status == kLookingUp);
    // Derived from the image, so exactly one of the two is visible: the spinner during a lookup,
    // the image otherwise.
    spinner_->setHidden(!imageView()->isHidden());
    if (status == kLookingUp)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
    status_ = status;
    setNeedsLayout();
}

bool FreeBusyInviteeCell::isShowingProgress() const {
    return !spinner_->isHidden();
}

void FreeBusyInviteeCell::layoutSubviews() {
    // The base class lays out first; its frames for the content, image and label are then
    // replaced.
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    contentView()->setFrame(QRectF(0, 0, w, h));
    ui::ImageView* image = imageView();
    const QSizeF size = image->image().size();
    image->setFrame(QRectF(16, std::round((h - size.height()) / 2), size.width(), size.height()));
    // The spinner takes the image's frame, so the name does not shift when the lookup ends.
    spinner_->setFrame(image->frame());
    // With an image 20 wide the name starts at 16 + 20 + 8 = 44, without one at 16. In a row 320
    // wide that leaves 260 or 288 after the right margin; the lower bound of 0 keeps a very narrow
    // row from giving a negative width.
    const double x = showImage_ ? image->frame().right() + 8 : 16;
    textLabel()->setFrame(QRectF(x, 0, std::max(0.0, w - x - 16), h));
    // Done last, because the spinner and the name are positioned from the image's left-to-right
    // frame.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (ui::View* view : {static_cast<ui::View*>(image), static_cast<ui::View*>(spinner_.get()),
                               static_cast<ui::View*>(textLabel())})
            ViewRTLSupport::makeRTL(*view);
}
