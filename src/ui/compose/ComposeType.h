// The compose screens' types: a draft or outbox message edited, a reply, a reply to all, a forward,
// a new message. The screens and their openers speak only of these; the numbers stored in drafts and
// the mail model (0 a new or edited message, 1 a reply, 2 a reply to all, 3 a forward) are converted
// at that boundary, by ComposeRules::composeTypeNumber.
#pragma once

enum class ComposeType : int {
    EditMessage = 0,
    Reply = 1,
    ReplyAll = 2,
    Forward = 3,
    NewMessage = 4,
};
