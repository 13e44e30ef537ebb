// Whether the shell may switch between its navigation controllers (mail, calendar, contacts) now. A
// list in edit mode, the sort picker over the attachment list and the calendar's overlay navigation
// hold it while they show; the delegate asks it before it switches, and holds it itself while its
// store migration guide shows. One for the process: made with the model services, handed to the
// delegate and, as the function their structs take, to the screens that hold it. A plain flag, as
// the screens hold it one at a time (the last to let go frees it). Main thread only.
#pragma once

#include <functional>
#include <memory>

class ScreenSwitchLock {
public:
    bool isLocked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }

    // The lock as the screens' structs hold it: told true while a screen holds it, false when it lets
    // go; nothing once the lock is gone.
    static std::function<void(bool locked)> holder(const std::shared_ptr<ScreenSwitchLock>& lock) {
        return [weak = std::weak_ptr<ScreenSwitchLock>(lock)](bool locked) {
            if (const auto held = weak.lock())
                held->setLocked(locked);
        };
    }

private:
    bool locked_ = false;
};
