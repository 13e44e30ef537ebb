// The send hand-off's rules without a screen: when a reply or forward goes as a smart operation,
// and the outbox's message type each compose type gets; the attachment table's sections and the
// picture names.
#include "activesync/engine/AsyncRequests.h"
#include "ui/compose/ComposeAttachmentList.h"
#include "ui/compose/ComposeMedia.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/OutboxHandOff.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace compose_send_rules_test {

using compose::SmartOperationInputs;

namespace {

// A reply the server could send smart: nothing about it stands in the way.
SmartOperationInputs smartReply() {
    SmartOperationInputs in;
    in.composeType = ComposeType::Reply;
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
        {"reply to all", with(smartReply(), [](auto& in) { in.composeType = ComposeType::ReplyAll; }), true},
        {"new message", with(smartReply(), [](auto& in) { in.composeType = ComposeType::NewMessage; }),
         false},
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
                  in.composeType = ComposeType::Forward;
                  in.localAttachmentsEmpty = false;
                  in.sourceHasAttachments = true;
                  in.sourceAttachmentsKept = true;
              }),
         true},
        {"forward with one attachment removed",
         with(smartReply(),
              [](auto& in) {
                  in.composeType = ComposeType::Forward;
                  in.localAttachmentsEmpty = false;
                  in.sourceHasAttachments = true;
                  in.sourceAttachmentsKept = false;
              }),
         false},
        {"forward with all attachments removed",
         with(smartReply(),
              [](auto& in) {
                  in.composeType = ComposeType::Forward;
                  in.sourceHasAttachments = true;
              }),
         false},
        {"forward of a mail without attachments",
         with(smartReply(), [](auto& in) { in.composeType = ComposeType::Forward; }), true},
        {"forward, quote edited",
         with(smartReply(),
              [](auto& in) {
                  in.composeType = ComposeType::Forward;
                  in.priorMessageUnchanged = false;
              }),
         false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(compose::shouldUseSmartOperation(row.in), row.smart) << row.what;
}

// The numbers are the outbox's stored ones: 1 and 3 smart, 4 and 5 complete.
TEST(SendRules, MessageTypeOfEachComposeType) {
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::NewMessage, false), 0);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::NewMessage, true), 0);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::Reply, true), MESSAGE_TYPE_SMARTREPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::ReplyAll, true), MESSAGE_TYPE_SMARTREPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::Reply, false), MESSAGE_TYPE_REPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::ReplyAll, false), MESSAGE_TYPE_REPLY);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::Forward, true), MESSAGE_TYPE_SMARTFORWARD);
    EXPECT_EQ(compose::activeSyncMessageType(ComposeType::Forward, false), MESSAGE_TYPE_FORWARD);
    EXPECT_EQ(MESSAGE_TYPE_SMARTREPLY, 1);
    EXPECT_EQ(MESSAGE_TYPE_SMARTFORWARD, 3);
    EXPECT_EQ(MESSAGE_TYPE_REPLY, 4);
    EXPECT_EQ(MESSAGE_TYPE_FORWARD, 5);
}

// The stored numbers of each compose type (a draft's type, the mail model's recipients and subject
// prefixes), and the type a screen writes: an edited message is written as a new one, in the subject
// it starts with and the outbox's message type alike.
TEST(SendRules, StoredNumberOfEachComposeType) {
    const struct {
        ComposeType type;
        int stored;
        ComposeType written;
        QString subject;
        qint32 smartMessageType;
    } rows[] = {
        {ComposeType::EditMessage, 0, ComposeType::NewMessage, u"Plans"_s, 0},
        {ComposeType::NewMessage, 0, ComposeType::NewMessage, u"Plans"_s, 0},
        {ComposeType::Reply, 1, ComposeType::Reply, u"Re: Plans"_s, MESSAGE_TYPE_SMARTREPLY},
        {ComposeType::ReplyAll, 2, ComposeType::ReplyAll, u"Re: Plans"_s, MESSAGE_TYPE_SMARTREPLY},
        {ComposeType::Forward, 3, ComposeType::Forward, u"Fwd: Plans"_s, MESSAGE_TYPE_SMARTFORWARD},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(ComposeRules::composeTypeNumber(row.type), row.stored);
        EXPECT_EQ(ComposeRules::screenComposeType(row.type), row.written);
        EXPECT_EQ(ComposeRules::initialSubject(u"Plans"_s, row.type), row.subject);
        EXPECT_EQ(compose::activeSyncMessageType(row.type, true), row.smartMessageType);
    }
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
