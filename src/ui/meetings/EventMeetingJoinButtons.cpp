/*
 * Drives two buttons owned elsewhere from the state of one EventMeetingJoin. A parse queued for an
 * item feeds that object, its onChange leads to updateButtons, and taps come back through
 * joinTheMeeting and dialIntoMeeting. The flag joinInstalls_ ties the join button's title to what
 * a tap does: join, or open the store page. Objects have to come from create, since the
 * constructor leaves join_ null, and the buttons are held weakly, so each use locks them first.
 */
#include "ui/meetings/EventMeetingJoinButtons.h"

#include "calendar/CalendarItem.h"
#include "calendar/ParlaneUrlParser.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"

using namespace Qt::StringLiterals;

namespace {
const QString kAppStoreUrlKey = u"OnlineMeetingAppStoreUrl"_s;
const QString kDefaultAppStoreUrl = u"itms-apps://apps.apple.com/app/parlane"_s;
} // namespace

QString EventMeetingJoinButtons::meetingAppStoreUrl() {
    // A missing setting and one made only of spaces both end up empty after trimming, and then the
    // default applies.
    const QString set =
        fnd::UserDefaults::standardUserDefaults().stringForKey(kAppStoreUrlKey).value_or(QString()).trimmed();
    return set.isEmpty() ? kDefaultAppStoreUrl : set;
}

void MeetingLookupConsentAlert::askForMeetingLookup(std::function<void(bool allowed)> answer) {
    const auto screen = screen_.lock();
    // An alert needs a view in a window to show over. Without one the answer is an immediate no,
    // given before this call returns, so nothing is looked up unasked. isViewLoaded comes first so
    // that view() is used only once there is a view.
    if (!screen || !screen->isViewLoaded() || !screen->view()->window()) {
        answer(false);
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(u"Look Up Meeting Details?"_s),
        fnd::localized(u"To find the dial-in numbers of this meeting, Teku Mail sends its meeting ID to the "
                       u"meeting service."_s),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(u"Not Now"_s),
                                                      ui::AlertActionStyle::Cancel,
                                                      [answer](ui::AlertAction&) { answer(false); }));
    auto lookUp =
        ui::AlertAction::actionWithTitle(fnd::localized(u"Look Up"_s), ui::AlertActionStyle::Default,
                                         [answer](ui::AlertAction&) { answer(true); });
    alert->addAction(lookUp);
    alert->setPreferredAction(lookUp);
    // When the alert could not be presented, neither of its buttons can be tapped, so the refusal
    // is given here and the asker is not left waiting.
    if (!ViewControllerAlertController::presentAlertFromViewController(*screen, alert))
        answer(false);
}

std::shared_ptr<EventMeetingJoinButtons> EventMeetingJoinButtons::create(Options options) {
    // The default consent has to be in place before the options are moved and EventMeetingJoin is
    // created from them, because that object gets its consent through options.join.
    if (!options.join.consent)
        options.join.consent = std::make_shared<MeetingLookupConsentAlert>(options.screen);
    auto buttons = std::make_shared<EventMeetingJoinButtons>(std::move(options));
    buttons->join_ = EventMeetingJoin::create(buttons->options_.join);
    // The callback belongs to join_, which this object owns. A strong pointer in it would form a
    // cycle and keep both alive for good.
    std::weak_ptr<EventMeetingJoinButtons> weak = buttons;
    buttons->join_->onChange = [weak] {
        if (auto self = weak.lock())
            self->updateButtons();
    };
    return buttons;
}

EventMeetingJoinButtons::EventMeetingJoinButtons(Options options)
    : options_(std::move(options))
    , meetingParserOperationQueue_(u"EventMeetingParser"_s) {}

void EventMeetingJoinButtons::attachButtons(const std::shared_ptr<ui::Button>& join,
                                            const std::shared_ptr<ui::Button>& dialIn) {
    joinButton_ = join;
    dialInButton_ = dialIn;
    // weak_from_this works only on an object held by a shared_ptr, as create returns it. The
    // handlers below may outlive this object and then do nothing.
    std::weak_ptr<EventMeetingJoinButtons> weak = weak_from_this();
    if (join)
        join->addAction(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->joinTheMeeting();
        });
    if (dialIn)
        dialIn->addAction(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->dialIntoMeeting();
        });
    // Delivery on the main queue lets the block touch the button directly.
    becameActiveObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification), nullptr, fnd::DispatchQueue::main(),
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock())
                self->appRestored();
        });
    // Brings the buttons in line with whatever join_ already knows, as a parse may have finished
    // before they were attached.
    updateButtons();
}

bool EventMeetingJoinButtons::meetingAppInstalled() const {
    return options_.meetingAppInstalled ? options_.meetingAppInstalled() : DeviceUtils::hasParlaneInstalled();
}

// Title and flag change together, so a tap does what the button says. With the app missing the
// title is "Install PLN" and joinInstalls_ is true; with it present, "Join Meeting" and false.
void EventMeetingJoinButtons::updateJoinParlaneButton(ui::Button& join, bool appInstalled) {
    joinInstalls_ = !appInstalled;
    join.setTitle(appInstalled ? fnd::localized(u"Join Meeting"_s) : fnd::localized(u"Install PLN"_s));
}

void EventMeetingJoinButtons::appRestored() {
    const auto join = joinButton_.lock();
    // Other kinds of link don't depend on this app, so their button stays as it is. After an
    // install, a button reading "Install PLN" turns into "Join Meeting" here without a new parse.
    if (join && std::dynamic_pointer_cast<ParlaneUrlParser>(join_->meetingUrlParser()))
        updateJoinParlaneButton(*join, meetingAppInstalled());
}

void EventMeetingJoinButtons::configureForItem(const CalendarItem& item) {
    // The conditional covers the whole combined value: with telephony both option bits are set,
    // without it only the join link is parsed for.
    const quint32 options = options_.join.hasTelephony ? MeetingParserOperation::kOptionJoinLink |
                                                             MeetingParserOperation::kOptionDialIn
                                                       : MeetingParserOperation::kOptionJoinLink;
    meetingParserOperationQueue_.addOperation(std::make_shared<MeetingParserOperation>(item, options, join_));
}

void EventMeetingJoinButtons::cancel() {
    join_->cancelLookup();
}

void EventMeetingJoinButtons::updateButtons() {
    if (const auto join = joinButton_.lock()) {
        join->setEnabled(join_->canJoin());
        const bool parlane =
            std::dynamic_pointer_cast<ParlaneUrlParser>(join_->meetingUrlParser()) != nullptr;
        // The image type is 1 for a ParlaneUrlParser and 0 for everything else, including no
        // parser at all.
        ButtonUtils::setButtonImageForMeetingType(*join, parlane ? 1 : 0);
        if (parlane)
            updateJoinParlaneButton(*join, meetingAppInstalled());
        else if (joinInstalls_)
            updateJoinParlaneButton(*join, true);
    }
    if (const auto dialIn = dialInButton_.lock())
        dialIn->setEnabled(join_->canDialIn());
}

void EventMeetingJoinButtons::joinTheMeeting() {
    // Checked before joining, because in this state the button offers the store page and not the
    // meeting.
    if (joinInstalls_) {
        installParlane();
        return;
    }
    if (join_->join())
        return;
    // A given hook decides alone. Otherwise the build target is checked first, and the management
    // layer is asked only when the target is not 1. The result changes just the advice in the
    // alert.
    const bool catalog = options_.appsFromCatalog
                             ? options_.appsFromCatalog()
                             : FeatureManager::buildTarget() != 1 && ZulManager::isAppManaged();
    AlertViewUtils::showAlertViewWithTitleMessage(
        fnd::localized(u"Cannot Join Meeting"),
        catalog ? fnd::localized(u"Teku Mail cannot find an app to join this meeting. Please try adding the "
                                 u"appropriate app in Teku Hub.")
                : fnd::localized(
                      u"Please install an app from the App Store, such as Parlane, to join this meeting."));
}

void EventMeetingJoinButtons::installParlane() {
    if (const auto url = fnd::Url::fromString(meetingAppStoreUrl()))
        fnd::UrlOpener::openUrl(*url);
}

void EventMeetingJoinButtons::dialIntoMeeting() {
    const auto& parser = join_->phoneNumberParser();
    if (!parser || !join_->canDialIn())
        return;
    // With a single number there is nothing to choose, so it is dialled without a sheet.
    if (join_->singleDialUrl()) {
        join_->dialSingleNumber();
        return;
    }
    auto screen = options_.screen.lock();
    if (!screen)
        return;
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->setTitle(fnd::localized(u"Select a phone number"));
    parser->enumeratePhoneNumberLocalesUsingBlock([&](const QString& key, const QString& label, bool&) {
        const qsizetype section = sheet->addSectionWithLabelText(label);
        parser->enumeratePhoneNumbersInLocale(key, [&](const GenericPhoneNumber& number, bool&) {
            const std::optional<fnd::Url> dial = EventMeetingJoin::checkedDialUrl(number);
            // A number without a checked URL gets no entry. The return leaves only this callback,
            // so the enumeration goes on to the next number.
            if (!dial)
                return;
            // The handler runs on a later tap, when the locals of this enumeration are gone, so it
            // holds its own copy of the URL.
            auto action = CustomActionSheetAction::actionWithTitle(
                number.label, CustomActionSheetAction::StyleDefault,
                [dial](CustomActionSheetAction&) { fnd::UrlOpener::openUrl(*dial); });
            // The index returned for the country's label puts the number under that label.
            action->section = int(section);
            sheet->addAction(action);
        });
    });
    sheet->addCancelAction();
    // The cast gives null for a screen without a navigation controller and for a controller of
    // another type. The sheet then shows in the screen's own view.
    auto* navigation = dynamic_cast<AppNavigationController*>(screen->navigationController());
    const auto dialIn = dialInButton_.lock();
    // A popover needs an anchor on screen, so the dial-in button must still exist and be in a
    // window; failing that, the sheet shows in a view instead.
    if (navigation && navigation->actionSheetsInPopover() && dialIn && dialIn->window())
        sheet->showFromCenterOfView(*dialIn, ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight,
                                    true);
    else
        sheet->showInView(navigation ? *navigation->view() : *screen->view());
}
