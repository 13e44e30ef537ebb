// How the mail list's screens show what other screens supply (MailListScreens): the compose screen
// in an AppNavigationController (full screen on the phone, a page sheet elsewhere), presented with
// animation; the triage view in a portrait navigation presented without animation and zoomed in (from
// twice its size and transparent, over 0.3 s) while the presenting navigation fades out. Each answers
// false, logged, when the screen is not there. dismissTriageView closes a triage view presented over
// the root (or over what the root presents) as its list button does and then runs the completion;
// without one the completion runs at once. Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ViewController.h"
#include "ui/maillist/MailListScreens.h"

#include <functional>
#include <memory>

namespace ui {
class NavigationController;
}

namespace MailListPresentation {

ui::ModalPresentationStyle composePresentationStyle();
bool presentCompose(ui::ViewController& presenter, const MailListScreens& screens,
                    const std::shared_ptr<MessageItem>& message, ComposeType type,
                    bool includeOriginalAttachments, const store::ManagedObjectContextPtr& context);
bool presentTriage(ui::NavigationController& navigation, const MailListScreens& screens,
                   const std::shared_ptr<Folder>& folder, const QString& conversationId);
void dismissTriageView(ui::ViewController* root, std::function<void()> completion);

} // namespace MailListPresentation
