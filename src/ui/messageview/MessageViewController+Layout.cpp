// The header's layout in the page's top inset, the button under the body, the marks and the
// placeholder; the scroll position kept across header changes; text-size changes and rotation.
//
// Scrolling: the page's document starts with the header (its top inset), so a scroll position of 0
// shows the header's top, and a position past the header's height shows the body alone.
#include "logging/TvnLog.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/documentpreview/DocumentOverlayStatusView.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DynamicTypePromptAction.h"
#include "ui/toolkit/DynamicTypeTruncatingLabel.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/WebViewUtils.h"

#include <cmath>

namespace {

// Rounds outwards: left and top go down, right and bottom go up, so the result always covers the
// input. For example, x 10.4 with width 20.3 ends at 30.7 and becomes x 10 with width 21. The
// edges are rounded rather than the size, so a zero height stays zero only when y is a whole
// number. A negative width or height ends as 0 or a rounding remainder, never below 0.
QRectF integral(const QRectF& rect) {
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    const double right = std::ceil(rect.right());
    const double bottom = std::ceil(rect.bottom());
    return QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

void place(ui::View& view, const QRectF& frame) {
    view.setFrame(integral(frame));
}

// A hidden bar counts as 0 high, so the bars and the header rows below it close up over its place.
double barHeight(ui::View& bar, double width) {
    return bar.isHidden() ? 0 : bar.sizeThatFits(QSizeF(width, 0)).height();
}

QSizeF rowSize(RecipientsView& row, double width) {
    return row.isHidden() ? QSizeF(0, 0) : row.sizeThatFits(QSizeF(width, 0));
}

} // namespace

// Sets the frames that depend only on the page's bounds, then hands over to layoutViewController.
// The header takes the new width here but keeps its y and old height; its new height is known only
// after its contents have been placed at that width.
void MessageViewController::viewWillLayoutSubviews() {
    const QRectF bounds = view()->bounds();
    bodyWebView()->setFrame(bounds);
    const QRectF header = headerView()->frame();
    headerView()->setFrame(QRectF(0, header.y(), bounds.width(), header.height()));
    const QSizeF mark = flaggedImage()->image().size();
    // The mark sits flush in the top right corner. Its frame is worked out left to right on each
    // pass and only then handed to makeRTL, the same order the header views follow.
    flaggedImage()->setFrame(QRectF(bounds.width() - mark.width(), 0, mark.width(), mark.height()));
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        ViewRTLSupport::makeRTL(*flaggedImage());
    if (tapAnyMessageView_ && tapAnyMessageView_->superview())
        tapAnyMessageView_->centerInView(*view());
    layoutViewController();
}

// The calls run from top to bottom because each step hangs its views from the bottom edge of a
// frame the step before has set: bars, sender and recipients, subject and date, tables, images
// button, error view. Moving a step up makes it read frames from the previous pass.
void MessageViewController::layoutViewController() {
    // The text-size flag is dropped here too, so a pass that lays nothing out can't leave it set
    // for a later, unrelated one.
    if (!message_ || !isViewLoaded()) {
        layoutWithResizeText_ = false;
        return;
    }
    const double width = view()->bounds().width();
    layoutTopIndicatorViews(width);
    layoutFromAndRecipientHeader(width);
    layoutMessageSubjectUnreadPriorityTimeStamp(width);
    layoutHeaderAttachmentAndInviteTables(width);
    layoutLoadInLineImage(width);
    layoutSMimeTryAgainErrorView(width);
    layoutLoadMessageButton();
    layoutSMimeLoadingView();

    ui::WebEngineView& web = *bodyWebView();
    const double zoom = web.zoomScale();
    // The page's scroll position is in unzoomed units while the header is measured in view units,
    // so it is multiplied by the zoom before the two are compared, and divided by it again when
    // written back.
    const double oldScroll = web.scrollPosition().y() * zoom;
    const double oldHeight = headerHeight_;
    // The error view is last in the chain and is placed even when hidden, so its bottom edge is
    // the height of the whole header.
    const double height = std::ceil(sMimeErrorView_->frame().bottom());
    headerView_->setFrame(QRectF(0, headerView_->frame().y(), width, height));
    // Goes to the top when asked to, when already there within half a unit, or on the first
    // layout. Otherwise a position inside the body moves by the header's growth: at zoom 2 and y
    // 150 the old scroll is 300; if the header grows from 200 to 260, the new y is (300 + 60) / 2
    // = 180. A text-size change skips that shift.
    if (scrollToTopOnLayout_ || oldScroll < 0.5 || !headerLaidOut_) {
        web.setScrollPosition(QPointF(web.scrollPosition().x(), 0));
        scrollToTopOnLayout_ = false;
    } else if (!layoutWithResizeText_ && oldScroll >= oldHeight && height != oldHeight) {
        // Scrolled into the body: the body stays where it is on screen.
        web.setScrollPosition(QPointF(web.scrollPosition().x(), (oldScroll + height - oldHeight) / zoom));
    }
    // Partly scrolled into the header: the same part of the header stays in view.
    headerHeight_ = height;
    headerLaidOut_ = true;
    web.setTopInset(height);
    layoutWithResizeText_ = false;
}

// Stacks the bars from the top of the header. Hidden ones still get a frame, so the bottom of the
// last bar in this list marks the end of the stack; layoutFromAndRecipientHeader starts from it,
// so that bar has to stay last.
void MessageViewController::layoutTopIndicatorViews(double width) {
    double y = 0;
    for (StatusIndicatorView* bar :
         {irmIndicatorView_.get(), meetingRequestStatusBanner_.get(), sMimeEncryptionIndicatorView_.get()}) {
        const double h = barHeight(*bar, width);
        place(*bar, QRectF(0, y, width, h));
        y += h;
    }
}

// Places the collapsed summary and the detailed recipient rows in the same pass, whichever is
// showing. Views that are hidden get a frame as well, because later views are positioned from
// their edges.
void MessageViewController::layoutFromAndRecipientHeader(double width) {
    const double barsBottom = sMimeEncryptionIndicatorView_->frame().bottom();
    const QSizeF picture = senderImageView_->image().size();
    // A hidden picture loses its height but keeps its width, so the text column doesn't move
    // sideways. With a picture 40 wide the frame runs from 12 to 52 and the text starts at 62.
    place(*senderImageView_,
          QRectF(12, barsBottom + 8, picture.width(), senderImageView_->isHidden() ? 0 : picture.height()));
    const QRectF pictureFrame = senderImageView_->frame();
    const double textX = pictureFrame.right() + 10;

    const double lineHeight = senderNameButton_->font().lineHeight();
    // 44 is the width of the details button at the right edge, and 16 more is kept free. At width
    // 375 with the text at 62, the name may take up to 253.
    const double maxTitleWidth = std::max(0.0, width - textX - 16 - 44);
    const double titleWidth =
        ButtonUtils::singleLineTitleSizeWithMaxWidth(*senderNameButton_, maxTitleWidth).width();
    // The name's line is centred on the picture. When hidden it keeps its y with no height, and
    // the summary moves up to that y.
    place(*senderNameButton_, QRectF(textX, pictureFrame.center().y() - lineHeight / 2, titleWidth,
                                     senderNameButton_->isHidden() ? 0 : lineHeight));
    const QRectF button = senderNameButton_->frame();
    // The mark starts where the name ends, which works because the button is as wide as its
    // measured title and not as wide as the column.
    place(*trustedCertificateImageView_,
          QRectF(button.right(), button.y(), trustedCertificateImageView_->image().size().width(),
                 button.height()));

    const double captionLine = recipientSummary_->font().lineHeight();
    place(*recipientSummary_, QRectF(textX, button.bottom(), std::max(0.0, width - textX - 44), captionLine));
    recipientSummary_->assignStringBasedOnWidth();
    place(*sentByLabel_, QRectF(textX, recipientSummary_->frame().bottom(), std::max(0.0, width - textX - 44),
                                showSentByView() ? captionLine : 0));
    sentByLabel_->assignStringBasedOnWidth();

    const double rowWidth = std::max(0.0, width - 60);
    double y = useSentMailLayout_ ? barsBottom : pictureFrame.bottom() + 5;
    RecipientsView* previous = nullptr;
    // Only the first row uses the starting y; each later one hangs from the bottom of the row
    // before plus its own gap. Hidden rows have no size but stay in the chain, so the Bcc and
    // sender rows' bottoms can be used by the subject's layout in every case.
    for (RecipientsView* row :
         {toFieldsView_.get(), ccFieldsView_.get(), bccFieldsView_.get(), senderView_.get()}) {
        if (previous)
            y = previous->frame().bottom() + row->verticalHeightBetweenFields();
        const QSizeF size = rowSize(*row, rowWidth);
        place(*row, QRectF(16, y, size.width(), size.height()));
        row->layoutIfNeeded();
        previous = row;
    }

    RecipientsView* carrier = recipientViewForSettingCollapseDetailsButtonFrame();
    const QRectF carrierFrame = carrier->frame();
    // Centres the 44-unit button on the last line of the chosen row. With the row's bottom at 200
    // and a line height of 30, the line's centre is 185 and the button starts at 163.
    place(*collapseDetailsButton_,
          QRectF(width - 44, carrierFrame.bottom() - carrier->getRecipientButtonHeight() / 2 - 22, 44, 44));
    // Follows the lowest line of the collapsed header: the sent-by line if shown, otherwise the
    // summary.
    const QRectF expandAnchor = showSentByView() ? sentByLabel_->frame() : recipientSummary_->frame();
    place(*expandDetailsButton_, QRectF(width - 44, expandAnchor.center().y() - 22, 44, 44));

    // Mirroring comes last because the code above derives x positions from left-to-right frames,
    // such as the text column from the picture's right edge. The later layout steps read only the
    // bottoms of these views.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        for (ui::View* mirrored : std::initializer_list<ui::View*>{
                 senderImageView_.get(), recipientSummary_.get(), senderNameButton_.get(), sentByLabel_.get(),
                 collapseDetailsButton_.get(), expandDetailsButton_.get(), toFieldsView_.get(),
                 ccFieldsView_.get(), bccFieldsView_.get(), senderView_.get(),
                 trustedCertificateImageView_.get()})
            ViewRTLSupport::makeRTL(*mirrored);
    }
}

// Finds the lowest row in use by testing in the reverse of the order in which the rows are
// stacked; the two orders must agree. A message with Cc but no Bcc recipients gives the Cc row.
// Without a message, or with neither kind, the To row is the fallback.
RecipientsView* MessageViewController::recipientViewForSettingCollapseDetailsButtonFrame() {
    if (showSentByView())
        return senderView_.get();
    if (message_ && !message_->bccRecipients().empty())
        return bccFieldsView_.get();
    if (message_ && !message_->ccRecipients().empty())
        return ccFieldsView_.get();
    return toFieldsView_.get();
}

// The subject starts below whichever block ends lowest, so this needs the frames from
// layoutFromAndRecipientHeader. When collapsed, the larger of the two candidate tops wins, which
// keeps the subject clear of the summary even if the rows end higher up.
void MessageViewController::layoutMessageSubjectUnreadPriorityTimeStamp(double width) {
    const double content = std::max(0.0, width - 32);
    double top = 0;
    if (showSentByView() && senderView_->isHidden())
        top = sentByLabel_->frame().bottom() + 10;
    else if (showSentByView())
        top = senderView_->frame().bottom() + senderView_->verticalHeightBetweenFields();
    else
        top = bccFieldsView_->frame().bottom() + bccFieldsView_->verticalHeightBetweenFields();
    // Collapsed, the summary line is the lowest text above the subject.
    if (!showRecipientDetails_)
        top = std::max(top,
                       (showSentByView() ? sentByLabel_->frame() : recipientSummary_->frame()).bottom() + 10);
    const double subjectHeight = subjectTextView_->sizeThatFits(QSizeF(content, 0)).height() + 1;
    place(*subjectTextView_, QRectF(16, top, content, subjectHeight));
    const QSizeF unread = unreadIndicator_->image().size();
    // The mark ends where the subject begins and is centred on the subject's first line, so a
    // subject of several lines doesn't pull it down. With top 100, a line height of 24 and a mark
    // 10 high, it sits at y 107.
    place(*unreadIndicator_,
          QRectF(16 - unread.width(), top + subjectTextView_->font().lineHeight() / 2 - unread.height() / 2,
                 unread.width(), unread.height()));
    // The date gives up the width taken by the priority mark before its height is measured, as a
    // narrower label may need more lines.
    const double priorityWidth = ImageViewUtils::visibleWidth(*mailPriorityIndicator_);
    const double dateWidth = std::max(0.0, content - priorityWidth);
    place(*mailTimeStampLabel_, QRectF(16, subjectTextView_->frame().bottom(), dateWidth,
                                       LabelUtils::heightForWidth(*mailTimeStampLabel_, dateWidth)));
    // Centred on the date, so the date's frame has to be set first.
    const QSizeF priority = mailPriorityIndicator_->image().size();
    place(*mailPriorityIndicator_, QRectF(view()->bounds().width() - 16 - priority.width(),
                                          mailTimeStampLabel_->frame().center().y() - priority.height() / 2,
                                          priority.width(), priority.height()));
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        for (ui::View* mirrored :
             std::initializer_list<ui::View*>{subjectTextView_.get(), unreadIndicator_.get(),
                                              mailTimeStampLabel_.get(), mailPriorityIndicator_.get()})
            ViewRTLSupport::makeRTL(*mirrored);
    }
}

void MessageViewController::layoutHeaderAttachmentAndInviteTables(double width) {
    const double content = std::max(0.0, width - 32);
    double y = mailTimeStampLabel_->frame().bottom();
    // A slot that is hidden or has no content adds neither height nor the gap of 16, but is still
    // placed. With the date ending at 300 and a table 80 high, the first slot runs from 316 to 396
    // and an empty second one sits at 396. The images button hangs from that second slot.
    for (auto [slot, shown] : {std::pair{attachmentSlot_.get(), attachmentTable_.get()},
                               std::pair{meetingSlot_.get(), meetingBlock_.get()}}) {
        const bool visible = !slot->isHidden() && shown;
        const double height = visible ? shown->sizeThatFits(QSizeF(content, 0)).height() : 0;
        y += visible ? 16 : 0;
        place(*slot, QRectF(16, y, content, height));
        // The content is positioned in its slot's own coordinates, hence the origin at 0, 0.
        if (shown)
            shown->setFrame(QRectF(0, 0, content, height));
        y += height;
    }
}

// The title is measured as wrapped text in the button's font, plus 16 of padding: text 34 high
// gives a button of 50. A hidden button has no height, yet the gap of 16 above it remains and so
// becomes the space at the header's end.
void MessageViewController::layoutLoadInLineImage(double width) {
    const double content = std::max(0.0, width - 32);
    double height = 0;
    if (!showImagesButton_->isHidden()) {
        ui::TextStyle style;
        style.font = showImagesButton_->font();
        style.numberOfLines = 0;
        style.lineBreakMode = ui::LineBreakMode::WordWrap;
        height = ui::TextRendering::boundingSize(ButtonUtils::defaultTitle(*showImagesButton_), style,
                                                 QSizeF(content, 0))
                     .height() +
                 16;
    }
    place(*showImagesButton_, QRectF(16, meetingSlot_->frame().bottom() + 16, content, height));
}

void MessageViewController::layoutSMimeTryAgainErrorView(double width) {
    const double content = std::max(0.0, width - 32);
    const double height =
        sMimeErrorView_->isHidden() ? 0 : sMimeErrorView_->sizeThatFits(QSizeF(content, 0)).height();
    place(*sMimeErrorView_, QRectF(16, showImagesButton_->frame().bottom(), content, height));
}

void MessageViewController::layoutLoadMessageButton() {
    ui::WebEngineView& web = *bodyWebView();
    const double width = view()->bounds().width();
    const bool visible = !loadMessageButton()->isHidden();
    const double height =
        visible ? std::ceil(loadMessageButton_->sizeThatFits(QSizeF(width, 0)).height()) : 0;
    // Keeps the current y, since pageScrolled decides the vertical position. The frame is at least
    // 44 high even when the button is hidden, which is why the inset below tests visibility and
    // not the frame's height.
    loadMessageButton_->setFrame(QRectF(0, loadMessageButton_->frame().y(), width, std::max(height, 44.0)));
    // Must be set before pageScrolled, which subtracts this inset to find the button's place.
    web.setBottomInset(visible ? loadMessageButton_->frame().height() : 0);
    pageScrolled();
}

// Keeps the view's own size and centres it on the web view's bounds, so it stays in the middle of
// the visible area. It is attached to the web view on first use and raised on each pass to remain
// above the page.
void MessageViewController::layoutSMimeLoadingView() {
    if (!sMimeLoadingView_)
        return;
    if (sMimeLoadingView_->superview() != bodyWebView())
        bodyWebView()->addSubview(sMimeLoadingView_);
    const QSizeF size = sMimeLoadingView_->frame().size();
    const QPointF centre = bodyWebView()->bounds().center();
    sMimeLoadingView_->setFrame(integral(
        QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height())));
    sMimeLoadingView_->startAnimating();
    sMimeLoadingView_->raise();
}

void MessageViewController::pageScrolled() {
    if (!bodyWebView_ || !loadMessageButton_)
        return;
    // The button stays under the page: the page's end less the room left for it.
    const double zoom = bodyWebView_->zoomScale();
    const double pageEnd = bodyWebView_->contentsSize().height() * zoom;
    // With contents 900 high at zoom 1 and an inset of 44, the button goes to 856. The header's
    // height is the lower limit, so an empty or short page can't bring the button up over the
    // header.
    bodyWebView_->setRiderPosition(*loadMessageButton_,
                                   std::max(headerHeight_, pageEnd - bodyWebView_->bottomInset()));
    // Asks for one more layout once the page first has a height. The flag is cleared before the
    // request because that layout calls this method again through layoutLoadMessageButton, and
    // would otherwise keep asking for another.
    if (observeContentSizeOnce_ && bodyWebView_->contentsSize().height() > 0) {
        observeContentSizeOnce_ = false;
        view()->setNeedsLayout();
    }
}

void MessageViewController::viewWillTransitionToSize(const QSizeF& size) {
    ui::ViewController::viewWillTransitionToSize(size);
    // Only a change of width asks for a new layout here, as the header's text wrapping and heights
    // depend on the width.
    if (isViewLoaded() && view()->bounds().width() != size.width()) {
        if (auto* navigation = navigationController())
            navigation->view()->setNeedsLayout();
        view()->setNeedsLayout();
    }
}

void MessageViewController::scaleDynamicType() {
    if (!isViewLoaded())
        return;
    // Read before anything is scaled, so it records where the reader was before the text size
    // changed.
    scrollToTopOnLayout_ = bodyWebView()->scrollPosition().y() < 0.5;
    // Stays set until the next layoutViewController, which then leaves a position in the body
    // alone: the body's text has changed size as well, so shifting by the header's growth would
    // not hold the same text in place.
    layoutWithResizeText_ = true;
    WebViewUtils::scaleDynamicType(*bodyWebView());
    irmIndicatorView()->scaleDynamicType();
    sMimeEncryptionIndicatorView()->scaleDynamicType();
    meetingRequestStatusBanner()->scaleDynamicType();
    recipientSummary()->scaleDynamicType();
    senderNameButton()->scaleDynamicType();
    sentByLabel()->scaleDynamicType();
    collapseDetailsButton()->scaleDynamicType();
    expandDetailsButton()->scaleDynamicType();
    showImagesButton()->scaleDynamicType();
    subjectTextView()->scaleDynamicType();
    mailTimeStampLabel()->scaleDynamicType();
    sMimeErrorView()->scaleDynamicType();
    loadMessageButton()->scaleDynamicType();
    // The recipient rows aren't scaled directly like the views above; they are only marked for a
    // new layout.
    for (RecipientsView* row : {bccFieldsView(), ccFieldsView(), toFieldsView(), senderView()})
        row->setNeedsLayout();
    view()->setNeedsLayout();
}
