// The sample model's conversation: it deletes itself when it is saved without messages, and keeps
// its change level moving while it has any (a willSave hook that changes and deletes objects).
#pragma once

#include "storetest/_Conversation.h"

class Conversation : public _Conversation {
public:
    using _Conversation::_Conversation;

    void willSave() override;

    static inline int willSaveCalls = 0;
    // When set, every willSave changes the object again (for the endless-hook guard).
    static inline bool restless = false;
};
