/*
 * Opens the compose and triage screens over the mail list and closes the triage view again. Both
 * presenters ask a factory in MailListScreens for the screen, wrap it in a navigation controller
 * and present that, or log and answer false when there is nothing to show. The dismissal relies on
 * this wrapping: it recognises the triage view as the first controller of a presented navigation.
 */
#include "ui/maillist/MailListPresentation.h"

#include "logging/TvnLog.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/triage/MessagePreviewFolderViewController.h"
#include "ui/toolkit/DeviceUtils.h"

namespace MailListPresentation {

namespace {
constexpr double kTriageZoomDuration = 0.3;
constexpr double kTriageZoomScale = 2.0;
} // namespace

ui::ModalPresentationStyle composePresentationStyle() {
    return DeviceUtils::iPhone() ? ui::ModalPresentationStyle::FullScreen
                                 : ui::ModalPresentationStyle::PageSheet;
}

bool presentCompose(ui::ViewController& presenter, const MailListScreens& screens,
                    const std::shared_ptr<MessageItem>& message, ComposeType type,
                    bool includeOriginalAttachments, const store::ManagedObjectContextPtr& context) {
    // An empty factory and a factory that returns null end in the same way, with nothing
    // presented.
    const auto screen = screens.composeScreen
                            ? screens.composeScreen(message, type, includeOriginalAttachments, context)
                            : nullptr;
    if (!screen) {
        TVN_LOG(TVNLOG_WARNING, u"No compose screen to open (type %ld)", static_cast<long>(type));
        return false;
    }
    auto navigation = std::make_shared<AppNavigationController>(screen);
    // The style is set before presenting, since the presentation reads it when it starts.
    navigation->setModalPresentationStyle(composePresentationStyle());
    presenter.presentViewController(navigation, true);
    return true;
}

bool presentTriage(ui::NavigationController& navigation, const MailListScreens& screens,
                   const std::shared_ptr<Folder>& folder, const QString& conversationId) {
    const auto screen =
        screens.triageScreen ? screens.triageScreen(screens, folder, conversationId) : nullptr;
    if (!screen) {
        TVN_LOG(TVNLOG_WARNING, u"No triage view to open");
        return false;
    }
    auto triage = std::make_shared<AppPortraitNavigationController>(screen);
    triage->navigationBar()->setTranslucent(false);
    // Presented without the standard animation, so that the zoom and fade below are the only
    // movement. The view then gets its starting scale and alpha before the animation begins.
    navigation.presentViewController(triage, false);
    ui::View* shown = triage->view();
    ui::View* list = navigation.view();
    shown->setTransform(QTransform::fromScale(kTriageZoomScale, kTriageZoomScale));
    shown->setAlpha(0);
    ui::Animation(kTriageZoomDuration)
        .alpha(*shown, 1)
        .alpha(*list, 0)
        .step([shown = QPointer<ui::View>(shown)](double progress) {
            if (!shown)
                return;
            // The scale falls in a straight line from 2 to 1: progress 0.25 gives 1.75 and 0.5
            // gives 1.5. The end sets a plain identity transform, so no rounding is left in the
            // view.
            const double scale = kTriageZoomScale - (kTriageZoomScale - 1) * progress;
            shown->setTransform(progress >= 1 ? QTransform() : QTransform::fromScale(scale, scale));
        })
        .start();
    return true;
}

void dismissTriageView(ui::ViewController* root, std::function<void()> completion) {
    // Walks up the chain of presented controllers, starting above the root, which is not itself
    // tested. A null root gives no steps and goes straight to the completion.
    for (ui::ViewController* shown = root ? root->presentedViewController() : nullptr; shown;
         shown = shown->presentedViewController()) {
        auto* navigation = dynamic_cast<ui::NavigationController*>(shown);
        // Other kinds of controller are stepped over, not treated as the end, since the triage
        // view may be presented further up. The empty test must precede front() below.
        if (!navigation || navigation->viewControllers().empty())
            continue;
        if (auto* triage = dynamic_cast<MessagePreviewFolderViewController*>(
                navigation->viewControllers().front().get())) {
            // What the triage view presents (its settings, the folder chooser) goes with it.
            triage->dismissTriageViewWithCompletion(std::move(completion));
            // The completion has been moved into the triage view's dismissal, so returning here
            // keeps it from being used again below.
            return;
        }
    }
    if (completion)
        completion();
}

} // namespace MailListPresentation
