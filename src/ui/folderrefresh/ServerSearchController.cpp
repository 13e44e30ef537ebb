/*
 * Runs a paged server search as a small state machine whose status picks the table's footer. A new
 * text resets everything and then either starts the delay timer or waits for a tap; both lead to
 * startFreshServerSearch(), which makes a new UID and requests the first window.
 * fetchNextSearchWindowFromServer() continues from the last answered offset and also serves as the
 * retry after a failure. The UID ties it together: it filters the list and tells current answers
 * from stale ones. searchHandle_, not the status, says whether a request is in flight.
 */
#include "ui/folderrefresh/ServerSearchController.h"

#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "util/ReachabilityUtils.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The room a footer title keeps from the table's sides and, when it is higher than a row, above
// and below its lines.
constexpr double kFooterSideMargin = 15;
constexpr double kFooterVerticalMargin = 8;
} // namespace

ServerSearchController::ServerSearchController(QString cacheName, ui::TableView* tableView,
                                               quint64 sectionOffset, store::ManagedObjectContextPtr context,
                                               QString accountId)
    : isOnWifi([] { return ReachabilityUtils::isOnWifi(); })
    , cacheName_(std::move(cacheName))
    , tableView_(tableView)
    , sectionOffset_(sectionOffset)
    , context_(std::move(context))
    , accountId_(std::move(accountId)) {
    delay_.setSingleShot(true);
    delay_.setInterval(kSearchDelayMilliseconds);
    // The timer is a member, so this connection ends with the object and the lambda needs no life
    // token.
    QObject::connect(&delay_, &QTimer::timeout, [this] { startFreshServerSearch(); });
}

// Stops the timer and the request without going through resetSearch(). That would call the
// delegate, and a subclass acting as its own delegate is already destroyed when this body runs.
ServerSearchController::~ServerSearchController() {
    delay_.stop();
    if (searchHandle_)
        searchHandle_->cancelOperation();
}

quint64 ServerSearchController::windowSize() const {
    if (windowSize_ == kWholeWindow)
        return delegate_ ? delegate_->maxSearchResults() : 100;
    return windowSize_;
}

bool ServerSearchController::shouldStartSearchBasedOnNetwork() const {
    // An unset isOnWifi function counts as not being on Wi-Fi.
    return networkBehaviour_ == StartOnAnyNetwork || (isOnWifi && isOnWifi());
}

void ServerSearchController::setSearchString(const QString& text) {
    // Must come before the assignment below, because it clears searchString_. It also drops the
    // old UID and list, so rows of the previous text go away at once.
    cancelCurrentServerSearch();
    searchString_ = text.trimmed();
    delay_.stop();
    if (searchString_.isEmpty()) {
        reloadTable();
        return;
    }
    if (shouldStartSearchBasedOnNetwork()) {
        delay_.start();
        return;
    }
    setStatus(WaitingForTap);
    if (delegate_) {
        // The reset above dropped the list, so this call gets a new one, which is fetched before
        // the table reloads.
        FetchResultsControllerAndDelegate& list = delegate_->fetchController();
        list.setNeedNewPredicate(true);
        (void)list.performFetch();
    }
    reloadTable();
}

void ServerSearchController::cancelCurrentServerSearch() {
    delay_.stop();
    resetSearch();
    searchString_.clear();
}

void ServerSearchController::resetSearch() {
    if (searchHandle_) {
        TVN_LOG(TVNLOG_INFO, u"Cancelling current server search");
        searchHandle_->cancelOperation();
        searchHandle_.reset();
    }
    // With the UID gone, an answer that still arrives for the cancelled request no longer matches
    // and is discarded.
    searchUid_.clear();
    searchTotal_ = 0;
    currentEndOffset_ = 0;
    // onChange runs inside this call, while the delegate still has the old list; the list is
    // dropped just after.
    setStatus(Idle);
    if (delegate_)
        delegate_->resetFetchController();
}

void ServerSearchController::startFreshServerSearch() {
    // A direct call may come while the timer is pending, which would otherwise start a second
    // search.
    delay_.stop();
    if (searchString_.isEmpty())
        return;
    searchUid_ = fnd::createUuidString();
    searchTotal_ = 0;
    // Offsets are inclusive: a window of 20 asks for 0 to 19.
    issueSearchRequestToServerWithStartOffset(0, windowSize() - 1);
}

void ServerSearchController::fetchNextSearchWindowFromServer() {
    if (status_ == Complete)
        return;
    // Nothing has been sent yet in this state, so the tap on the footer starts a search instead of
    // continuing one.
    if (status_ == WaitingForTap) {
        startFreshServerSearch();
        return;
    }
    // Scrolling can report the last row repeatedly; one request at a time is let through. An empty
    // UID means that no search has started, for example during the typing delay.
    if (searchHandle_ || searchUid_.isEmpty())
        return;
    // With no total yet the bound is the largest value and the test fails: a first answer is asked.
    if (currentEndOffset_ >= searchTotal_ - 1)
        return;
    // After an answer for 0 to 19 the next window is 20 to 39. A failed request does not move
    // currentEndOffset_, so a retry asks for the same window again.
    const quint64 start = currentEndOffset_ == 0 ? 0 : currentEndOffset_ + 1;
    issueSearchRequestToServerWithStartOffset(start, start + windowSize() - 1);
}

void ServerSearchController::issueSearchRequestToServerWithStartOffset(quint64 startOffset,
                                                                       quint64 endOffset) {
    if (!delegate_)
        return;
    // The last window is cut to the known total: with 45 results, 40 to 59 becomes 40 to 44. A
    // total of 0 means not known yet and must not reach the subtraction.
    if (searchTotal_ != 0 && endOffset > searchTotal_ - 1)
        endOffset = searchTotal_ - 1;
    TVN_LOG(TVNLOG_INFO, u"Issuing server search request with startOffset=%lu, endOffset=%lu",
            static_cast<unsigned long>(startOffset), static_cast<unsigned long>(endOffset));
    const QString uid = searchUid_;
    // The callbacks can outlive this object. The weak token expires with it, so they test the
    // token before touching any member.
    std::weak_ptr<bool> alive = alive_;
    fnd::Error error;
    auto success = [this, alive, endOffset, startOffset](const QString& answerUid, qint64, qint64 total) {
        if (!alive.lock())
            return;
        if (answerUid != searchUid_) {
            TVN_LOG(TVNLOG_INFO, u"Server search completed for previous search request - discarding data as "
                                 u"this is no longer required");
            return;
        }
        const quint64 max = delegate_ ? delegate_->maxSearchResults() : 100;
        const quint64 reported = total > 0 ? quint64(total) : 0;
        TVN_LOG(TVNLOG_INFO,
                u"Server search completed for startOffset=%lu, endOffset=%lu, total available = %lu, "
                u"clamping=%d",
                static_cast<unsigned long>(startOffset), static_cast<unsigned long>(endOffset),
                static_cast<unsigned long>(reported), reported > max ? 1 : 0);
        // The total is capped at the delegate's maximum, so paging ends there even if the server
        // has more: 250 reported with a maximum of 100 gives 100.
        searchTotal_ = std::min(reported, max);
        currentEndOffset_ = endOffset;
        // A first answer may report fewer results than were asked for: 7 results for 0 to 19 put
        // the end offset at 6, which completes the search below.
        if (searchTotal_ != 0 && currentEndOffset_ >= searchTotal_ - 1)
            currentEndOffset_ = searchTotal_ - 1;
        // Frees the way for the next window. If more results remain the status stays Running, so
        // the spinner stays at the end of the rows.
        searchHandle_.reset();
        if (delegate_)
            (void)delegate_->fetchController().performFetch();
        if (searchTotal_ == 0 || currentEndOffset_ == searchTotal_ - 1)
            setStatus(Complete);
        reloadTable();
    };
    // An error carries no UID, so the one noted when the request was made is compared.
    auto failure = [this, alive, uid](const fnd::Error& failed) {
        if (!alive.lock() || uid != searchUid_)
            return;
        TVN_LOG(TVNLOG_ERROR, u"Server search failed - setting up error state");
        searchHandle_.reset();
        // Set directly, not through setStatus(), which would first place a footer chosen by the
        // previous error. setLastError() places the right one, and reloadTable() calls onChange.
        status_ = Failed;
        setLastError(failed);
        reloadTable();
    };
    searchHandle_ = delegate_->issueSearchRequestToServerWithSearchTarget(
        searchString_, startOffset, endOffset, std::move(success), std::move(failure), &error);
    if (searchHandle_) {
        setStatus(Running);
    } else {
        TVN_LOG(TVNLOG_ERROR, u"Server search request failed with error.domain=%@ and error.code=%ld",
                error.domain(), static_cast<long>(error.code()));
        status_ = Failed;
        setLastError(error);
    }
    FetchResultsControllerAndDelegate& list = delegate_->fetchController();
    // The list is filtered by the search UID, not by the typed text.
    list.setSearchString(searchUid_);
    // A new UID needs a fetch now, to replace the rows of the search before. Later windows keep
    // the UID, and their rows are fetched when the answer comes.
    if (startOffset == 0)
        (void)list.performFetch();
    reloadTable();
}

void ServerSearchController::setLastError(const fnd::Error& error) {
    lastError_ = error;
    // The error decides which retry button shows, so a new one needs the footer placed again.
    if (status_ == Failed)
        placeFooter();
}

void ServerSearchController::setStatus(int status) {
    status_ = status;
    placeFooter();
    if (onChange)
        onChange();
}

std::shared_ptr<DynamicTypeButton> ServerSearchController::footerButton(const QString& title) {
    auto button = std::make_shared<DynamicTypeButton>(ui::ButtonType::Custom);
    button->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    button->setFont(FontUtils::helveticaNeueBody());
    button->setTitle(title);
    button->setTitleColor(ColorUtils::AppPrimaryActionColor());
    button->titleLabel()->setNumberOfLines(0);
    button->titleLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
    button->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    // The table can hold the button longer than this controller lives, so the tap tests the life
    // token too.
    std::weak_ptr<bool> alive = alive_;
    button->addAction(ui::ControlEventTouchUpInside, [this, alive](ui::Control&) {
        if (alive.lock())
            fetchNextSearchWindowFromServer();
    });
    return button;
}

ui::View* ServerSearchController::footerView() const {
    return tableView_ ? tableView_->tableFooterView().get() : nullptr;
}

// Builds the footer for the current status and sizes it to the table. The views are made on first
// use and kept, so this can run on every status change.
void ServerSearchController::placeFooter() {
    ui::TableView* table = tableView_.data();
    if (!table)
        return;
    const double width = table->bounds().width();
    const double height = FontDynamicType::defaultScaledRowHeight();
    std::shared_ptr<ui::View> footer;
    switch (status_) {
    case WaitingForTap:
        if (!tapToStart_)
            tapToStart_ = footerButton(fnd::localized(u"Continue search on server"));
        footer = tapToStart_;
        break;
    case Running:
        if (!spinner_) {
            spinner_ = std::make_shared<IndeterminateProgressView>(1);
            spinner_->startAnimating();
        }
        footer = spinner_;
        break;
    case Failed:
        if (ErrorEasErrors::isNetworkStackNetworkError(lastError_)) {
            if (!networkErrorButton_)
                networkErrorButton_ =
                    footerButton(fnd::localized(u"Your network is not available. Tap to retry."));
            footer = networkErrorButton_;
        } else {
            if (!errorButton_)
                errorButton_ =
                    footerButton(fnd::localized(u"There was a problem.\nWait a few minutes and try again."));
            footer = errorButton_;
        }
        break;
    // Idle and Complete show an empty view of no size, which takes away the spinner or button
    // shown before.
    default:
        if (!emptyFooter_)
            emptyFooter_ = std::make_shared<ui::View>(QRectF());
        table->setTableFooterView(emptyFooter_);
        return;
    }
    if (footer == spinner_) {
        // Centred, as high as a row.
        auto box = std::make_shared<ui::View>(QRectF(0, 0, width, table->rowHeight()));
        // The 28-point spinner is centred by hand: in a table 320 wide with rows 44 high it sits
        // at x 146, y 8.
        spinner_->setFrame(QRectF((width - 28) / 2, (table->rowHeight() - 28) / 2, 28, 28));
        box->addSubview(spinner_);
        table->setTableFooterView(box);
        return;
    }
    footer->sizeToFit();
    // At least a row high; a title of more lines (the error texts, larger text sizes) takes the
    // height its lines need at the table's width, so that it shows whole.
    double footerHeight = height;
    if (auto* button = dynamic_cast<ui::Button*>(footer.get())) {
        ui::Label* title = button->titleLabel();
        // The wrapping width must be set before measuring, or the height would not be that of the
        // wrapped lines. A table 320 wide leaves 290.
        title->setPreferredMaxLayoutWidth(std::max(0.0, width - 2 * kFooterSideMargin));
        // With rows 44 high, a title 60.2 high gives 61 + 16 = 77, while one of 20 gives 36 and
        // stays at 44.
        footerHeight =
            std::max(height, std::ceil(title->sizeThatFits(QSizeF()).height()) + 2 * kFooterVerticalMargin);
    }
    footer->setFrame(QRectF(0, 0, width, footerHeight));
    table->setTableFooterView(footer);
}

void ServerSearchController::reloadTable() {
    if (ui::TableView* table = tableView_.data())
        table->reloadData();
    if (onChange)
        onChange();
}

void ServerSearchController::scaleDynamicType() {
    // Buttons not made yet are null and are skipped.
    for (const auto& button : {tapToStart_, errorButton_, networkErrorButton_})
        if (button) {
            button->scaleDynamicType();
            button->sizeToFit();
        }
    // Larger text may wrap into more lines, so the footer's height is worked out again after the
    // scaling.
    placeFooter();
    if (ui::TableView* table = tableView_.data())
        table->setNeedsLayout();
}
