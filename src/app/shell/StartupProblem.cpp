/*
 * Turns the error that kept the data folder from being used into text for the user, and puts that
 * text on screen. The error is first sorted into "no room" or "anything else", and both the
 * alert's message and the line for standard error choose their wording by that one test. The
 * functions keep no state between calls. What showUnusableDataRoot builds is handed back to the
 * caller, who has to hold on to it while the alert is up.
 */
#include "app/shell/StartupProblem.h"

#include "diagnostics/ui/EASTestLook.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cerrno>

using namespace Qt::StringLiterals;

QString StartupProblem::title() {
    return fnd::localized(u"Vesquor Cannot Start"_s);
}

bool StartupProblem::isNoSpaceError(const fnd::Error& error) {
    // Codes are compared only within the POSIX domain, since the same number in another domain
    // means something else.
    if (error.domain() != QStringView(fnd::kPosixErrorDomain))
        return false;
    return error.code() == ENOSPC || error.code() == EDQUOT || error.code() == EFBIG;
}

QString StartupProblem::messageForUnusableDataRoot(const QString& folder, const fnd::Error& error) {
    if (isNoSpaceError(error))
        return fnd::localized(u"There is no space left to save Vesquor's data in %1. Free some space on "
                              u"that disk and start Vesquor again."_s)
            .arg(folder);
    // Both values go into one arg() call, so a folder whose name contains "%2" is not itself
    // filled in with the error text, as it could be with two chained calls.
    return fnd::localized(u"Vesquor cannot use its data folder %1: %2. Choose a folder it may write to "
                          u"(VESQUOR_DATA_ROOT or XDG_DATA_HOME) and start Vesquor again."_s)
        .arg(folder, error.localizedDescription());
}

QString StartupProblem::lineForStandardError(const QString& folder, const fnd::Error& error) {
    // The no-space message can follow the prefix as it is. The other message opens with "Vesquor
    // cannot use", so that case has a sentence of its own below.
    if (isNoSpaceError(error))
        return u"Vesquor cannot start: "_s + messageForUnusableDataRoot(folder, error);
    return fnd::localized(u"Vesquor cannot start: it cannot use its data folder %1: %2. Choose a folder it "
                          u"may write to (VESQUOR_DATA_ROOT or XDG_DATA_HOME) and start it again."_s)
        .arg(folder, error.localizedDescription());
}

StartupProblem::Shown StartupProblem::showUnusableDataRoot(const QString& folder, const fnd::Error& error,
                                                           std::function<void()> quit) {
    Shown shown;
    shown.window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    auto background = std::make_shared<ui::ViewController>();
    auto image = EASTestExt::launchImageView();
    image->setFrame(shown.window->bounds());
    image->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    image->setAccessibilityIdentifier(u"StartupProblemBackground"_s);
    background->setView(image);
    shown.window->setRootViewController(background);
    shown.window->makeKeyAndVisible();
    shown.alert = ui::AlertController::alertControllerWithTitle(
        title(), messageForUnusableDataRoot(folder, error), ui::AlertControllerStyle::Alert);
    shown.alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Quit"_s), ui::AlertActionStyle::Default, [quit = std::move(quit)](ui::AlertAction&) {
            // An empty `quit` is allowed: the button then runs nothing, where calling an empty
            // std::function would throw.
            if (quit)
                quit();
        }));
    background->presentViewController(shown.alert, false);
    return shown;
}
