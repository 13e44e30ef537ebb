// What the triage view asks of the screen that shows one message in its pager and, opened, full
// screen: a message screen in preview mode (showing a message does not mark it read). The
// application gives the message view; tests give a stand-in. Main thread only.
#pragma once

#include <functional>
#include <memory>

class MessageItem;
namespace ui {
class ViewController;
}

class TriagePreviewScreen {
public:
    virtual ~TriagePreviewScreen() = default;
    virtual std::shared_ptr<ui::ViewController> viewController() = 0;
    // Shows the message; the same message again refreshes what is shown.
    virtual void setMessage(const std::shared_ptr<MessageItem>& message) = 0;
    virtual std::shared_ptr<MessageItem> message() const = 0;
};

using TriagePreviewScreenMaker = std::function<std::shared_ptr<TriagePreviewScreen>()>;
