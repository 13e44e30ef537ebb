// The send hand-off's rules without a screen: when a reply or forward goes as a smart operation,
// and the outbox's message type each compose type gets; the attachment table's sections and the
// picture names.
#include "activesync/engine/AsyncRequests.h"
#include "ui/compose/ComposeAttachmentList.h"
#include "ui/compose/ComposeMedia.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/OutboxHandOff.h"

#include <gtest/gtest.h>

namespace compose_send_rules_test {

using compose::SmartOperationInputs;

namespace {

// A reply the server could send smart: nothing about it stands in the way.
SmartOperationInputs smartReply() {
    SmartOperationInputs in;
    in.composeType = ComposeRules::TypeReply;
    in.hasParentFolder = true;
    in.serverOffersSmartOperations = true;
    in.priorMessageUnchanged = true;
    return in;
}

SmartOperationInputs with(SmartOperationInputs in, void (*change)(SmartOperationInputs&)) {
    change(in);
    return in;
}

} // namespace

TEST(SendRules, SmartOperationDecision) {
    struct Row {
        const char* what;
        SmartOperationInputs in;
        bool smart;
    };
    const Row rows[] = {
        {"reply, nothing changed", smartReply(), true},
        {"reply to all", with(smartReply(), [](auto& in) { in.composeType = ComposeRules::TypeReplyAll; }),
         true},
        {"new message", with(smartReply(), [](auto& in) { in.composeType = ComposeRules::TypeNew; }), false},
        {"quote edited", with(smartReply(), [](auto& in) { in.priorMessageUnchanged = false; }), false},
        {"server offers no smart commands",
         with(smartReply(), [](auto& in) { in.serverOffersSmartOperations = false; }), false},
        {"source in no folder", with(smartReply(), [](auto& in) { in.hasParentFolder = false; }), false},
        {"S/MIME source", with(smartReply(), [](auto& in) { in.mimeState = 2; }), false},
        {"signed or encrypted send", with(smartReply(), [](auto& in) { in.signOrEncrypt = true; }), false},
        {"picture added inline", with(smartReply(), [](auto& in) { in.inlinePictureAdded = true; }), false},
        // The server must append what the device cannot: an expired licence's content, an event.
        {"expired content, even S/MIME",
         with(smartReply(),
              [](auto& in) {
                  in.contentExpired = true;
                  in.mimeState = 2;
              }),
         true},
        {"calendar forward, even edited",
         with(smartReply(),
              [](auto& in) {
                  in.meetingResponseType = 5;
                  in.priorMessageUnchanged = false;
              }),
         true},
        {"forward keeping the attachments",
         with(smartReply(),
              [](auto& in) {
                  in.composeType = ComposeRules::TypeForward;
                  in.localAttachmentsEmpty = false;
                  in.sourceHasAttachments = true;
                  in.sourceAttachmentsKept = true;
              }),
         true},
        {"forward with one attachment removed",
         with(smartReply(),
              [](auto& in) {
                  in.composeType = ComposeRules::TypeForward;
                  in.localAttachmentsEmpty = false;
                  in.sourceHasAttachments = true;
                  in.sourceAttachmentsKept = false;
              }),
         false},
        {"forward with all attachments removed",
         with(smartReply(),
              [](auto& in) {
                  in.composeType = ComposeRules::TypeForward;
                  in.sourceHasAttachments = true;
              }),
         false},
        {"forward of a mail without attachments",
         with(smartReply(), [](auto& in) { in.composeType = ComposeRules::TypeForward; }), true},
        {"forward, quote edited",
         with(smartReply(),
              [](auto& in) {
                  in.composeType = ComposeRules::TypeForward;
                  in.priorMessageUnchanged = false;
              }),
         false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(compose::shouldUseSmartOperation(row.in), row.smart) << row.what;
}

// The numbers are the outbox's stored ones: 1 and 3 smart, 4 and 5 complete.
TEST(SendRules, MessageTypeOfEachComposeType) {
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeNew, false), 0);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeNew, true), 0);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeReply, true), MESSAGE_TYPE_SMARTREPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeReplyAll, true), MESSAGE_TYPE_SMARTREPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeReply, false), MESSAGE_TYPE_REPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeReplyAll, false), MESSAGE_TYPE_REPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeForward, true), MESSAGE_TYPE_SMARTFORWARD);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeRules::TypeForward, false), MESSAGE_TYPE_FORWARD);
    EXPECT_EQ(MESSAGE_TYPE_SMARTREPLY, 1);
    EXPECT_EQ(MESSAGE_TYPE_SMARTFORWARD, 3);
    EXPECT_EQ(MESSAGE_TYPE_REPLY, 4);
    EXPECT_EQ(MESSAGE_TYPE_FORWARD, 5);
}

// The attachment table's sections for n visible attachments, collapsed and expanded: one summary
// row for several (collapsed), one row each and the summary above them (expanded), a single one
// always as its own row.
TEST(ComposeAttachmentListRules, SectionsForVisibleAttachments) {
    struct Case {
        qsizetype visible;
        bool expanded;
        qsizetype sections;
    };
    for (const Case c : {Case{0, false, 0}, Case{1, false, 1}, Case{3, false, 1}, Case{0, true, 0},
                         Case{1, true, 1}, Case{2, true, 3}, Case{3, true, 4}}) {
        SCOPED_TRACE(testing::Message() << c.visible << (c.expanded ? " expanded" : " collapsed"));
        EXPECT_EQ(ComposeAttachmentList::numberOfSections(c.visible, c.expanded), c.sections);
    }
}

// Pictures are named by one counter for both formats: Image.jpg, Image1.jpg, Image2.png.
TEST(ComposeMediaRules, PictureNamesCountEveryPicture) {
    EXPECT_EQ(compose::displayNameForAttachmentOfFormat(0, compose::ComposeImageFormatJPEG), u"Image.jpg");
    EXPECT_EQ(compose::displayNameForAttachmentOfFormat(1, compose::ComposeImageFormatJPEG), u"Image1.jpg");
    EXPECT_EQ(compose::displayNameForAttachmentOfFormat(2, compose::ComposeImageFormatPNG), u"Image2.png");
}

} // namespace compose_send_rules_test
