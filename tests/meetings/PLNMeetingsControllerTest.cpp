// The online-meeting controller against the python3 HTTPS stand-in of the meeting service (the
// vendor's service cannot be reached here), its screens played by a recording fake: the first list
// asks for a sign-in and stores the token in the vault, meetings still to come are listed, and Add
// New, edit and delete reach the stand-in, an edit with the meeting's own times.
#include "meetings/PLNMeetingsController.h"

#include "LogCapture.h"
#include "MeetingPeer.h"
#include "TestSupport.h"
#include "management/credentials/SecureCredentialManager.h"

#include <gtest/gtest.h>

namespace pln_meetings_controller_test {

using namespace Qt::StringLiterals;
using meetingpeer::MeetingPeer;

namespace {
// The screens: a sign-in that answers with the stand-in's seeded token (or cancels), a details
// screen that remembers what it was given.
struct Screens : PLNMeetingScreens {
    // Calls back before it returns, so whatever the controller does on a token or a cancel has
    // happened by the time the call that asked for the sign-in comes back. The tests check right
    // after listMeetings because of this. The token in the JSON has to equal
    // meetingpeer::kSeededToken, which the vault is compared with.
    void presentSignIn(std::function<void(const std::shared_ptr<TovrinOAuth>&)> onToken,
                       std::function<void()> onCancel) override {
        ++signIns;
        if (cancelSignIn)
            onCancel();
        else
            onToken(std::make_shared<TovrinOAuth>(QByteArray(R"({"access_token":"stand-in-token-0"})")));
    }
    // Answers nothing by itself: it keeps both callbacks, and the test plays the user later by
    // calling save or remove. A second call replaces what the first one left.
    void presentDetails(const PLNMeetingDetails& details, bool allowDeletion,
                        std::function<void(const PLNMeetingDetails&)> onSave,
                        std::function<void(const PLNMeetingDetails&)> onDelete) override {
        shown = details;
        deletable = allowDeletion;
        save = std::move(onSave);
        remove = std::move(onDelete);
    }
    int signIns = 0;
    bool cancelSignIn = false;
    PLNMeetingDetails shown;
    bool deletable = false;
    std::function<void(const PLNMeetingDetails&)> save, remove;
};

// Records what the controller tells its delegate. The three result vectors grow by one for each
// answer, so an empty one means that no answer has come yet.
struct Chooser : ExternalMeetingControllerDelegate {
    void listMeetingDone(const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& entries,
                         int type, const std::optional<fnd::Error>& error) override {
        ++lists;
        lastEntries = entries;
        lastType = type;
        lastError = error;
    }
    void createMeetingDoneWithResult(bool result) override { created.push_back(result); }
    void editMeetingDoneWithError(bool result) override { edited.push_back(result); }
    void deleteMeetingDoneWithResult(bool result) override { deleted.push_back(result); }
    // Only counted. A real list after a sign-in has to be asked for by the test itself.
    void retryMeetingList() override { ++retries; }
    void externalMeetingAuthenticationCancelled() override { ++cancelled; }

    QStringList subjects() const {
        QStringList list;
        for (const auto& entry : lastEntries.value_or(std::vector<std::shared_ptr<ExternalMeeting>>{}))
            list << entry->labelText();
        return list;
    }
    // Gives the first entry with this subject, or null when there is none or no list has come, so
    // a test needs a subject that no other meeting has.
    std::shared_ptr<ExternalMeeting> entryWithSubject(const QString& subject) const {
        for (const auto& entry : lastEntries.value_or(std::vector<std::shared_ptr<ExternalMeeting>>{})) {
            if (entry->labelText() == subject)
                return entry;
        }
        return nullptr;
    }

    int lists = 0, retries = 0, cancelled = 0, lastType = 0;
    std::optional<std::vector<std::shared_ptr<ExternalMeeting>>> lastEntries;
    std::optional<fnd::Error> lastError;
    std::vector<bool> created, edited, deleted;
};

class PLNMeetingsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MeetingPeer::shared().route();
        MeetingPeer::shared().clear();
        screens = std::make_shared<Screens>();
        chooser = std::make_shared<Chooser>();
    }
    void TearDown() override { MeetingPeer::unroute(); }

    // Each call makes a new controller over the same chooser and screens, so their counts run on
    // from one controller to the next.
    std::shared_ptr<PLNMeetingsController> controller() {
        return PLNMeetingsController::create(u"alice"_s, chooser, screens);
    }
    void listAndWait(PLNMeetingsController& c) {
        // Read before the call, so that an answer given inside listMeetings counts as well as a
        // later one.
        const int before = chooser->lists;
        c.listMeetings();
        ASSERT_TRUE(testsupport::waitUntil([&] { return chooser->lists > before; }, 20.0));
    }

    std::shared_ptr<Screens> screens;
    std::shared_ptr<Chooser> chooser;
};
} // namespace

TEST_F(PLNMeetingsControllerTest, FirstListSignsInThenAddEditAndDeleteReachTheService) {
    auto meetings = controller();
    // Called without listAndWait: the sign-in, the storing of the token and the retry must all be
    // done when this returns, as the checks below do not wait.
    meetings->listMeetings();
    EXPECT_EQ(screens->signIns, 1) << "no token stored: sign in first";
    EXPECT_EQ(chooser->retries, 1);
    EXPECT_EQ(SecureCredentialManager::plnOAuthTokenForUsername(u"alice"_s, nullptr),
              meetingpeer::kSeededToken);

    listAndWait(*meetings);
    EXPECT_EQ(chooser->lastType, kConferenceTypeOnlineMeeting);
    EXPECT_FALSE(chooser->lastError);
    EXPECT_TRUE(chooser->subjects().contains(u"Seeded weekly sync"_s));
    EXPECT_TRUE(chooser->subjects().contains(u"Seeded planning"_s));
    EXPECT_FALSE(chooser->subjects().contains(u"Seeded past review"_s)) << "a scheduled meeting that ended";

    // The milliseconds in the subject set this meeting apart from the seeded ones and from those
    // of other runs.
    const QString subject = u"Controller meeting "_s + QString::number(fnd::Date::now().msecsSinceEpoch());
    // Whole seconds, two hours ahead: 1700000000999 ms becomes 1700000000 s, then 1700007200 s,
    // then 1700007200000 ms. With no fraction left, the comparison after the edit cannot fail over
    // milliseconds lost on the way to the service and back.
    const fnd::Date start =
        fnd::Date::fromMSecsSinceEpoch((fnd::Date::now().msecsSinceEpoch() / 1000 + 7200) * 1000);
    meetings->createMeeting(subject, start, start.addingTimeInterval(1800), false, false);
    ASSERT_TRUE(screens->save);
    EXPECT_EQ(screens->shown.subject, subject);
    EXPECT_FALSE(screens->deletable);
    screens->save({subject, u"pw"_s, false, QString()});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chooser->created.empty(); }, 20.0));
    EXPECT_TRUE(chooser->created.front());
    const QJsonObject sent = MeetingPeer::shared().last(u"create"_s).value(u"json"_s).toObject();
    // The value has to be the string "true": toString() gives an empty string for a JSON boolean.
    EXPECT_EQ(sent.value(u"passwordrequired"_s).toString(), u"true"_s);
    EXPECT_EQ(sent.value(u"starttime"_s).toString(), TovrinRestSerializer::serializeDate(start));

    // Lists again because an edit starts from a listed entry, which brings the meeting's id.
    listAndWait(*meetings);
    const auto entry = chooser->entryWithSubject(subject);
    ASSERT_TRUE(entry);
    meetings->editMeeting(entry);
    EXPECT_TRUE(screens->deletable);
    EXPECT_EQ(screens->shown.meetingId, entry->idKey());
    // Starts from what the screen was given, so the id stays and the subject alone differs. The
    // times expected in the update below are therefore not set here.
    PLNMeetingDetails changed = screens->shown;
    changed.subject = subject + u" (renamed)"_s;
    screens->save(changed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chooser->edited.empty(); }, 20.0));
    EXPECT_TRUE(chooser->edited.front());
    const QJsonObject put = MeetingPeer::shared().last(u"update"_s).value(u"json"_s).toObject();
    EXPECT_EQ(put.value(u"subject"_s).toString(), changed.subject);
    EXPECT_EQ(put.value(u"starttime"_s).toString(), TovrinRestSerializer::serializeDate(start))
        << "an edit keeps the meeting's own times";
    EXPECT_EQ(put.value(u"endtime"_s).toString(),
              TovrinRestSerializer::serializeDate(start.addingTimeInterval(1800)));

    // This is the callback kept when the edit opened the details, so it has to work after a save
    // from the same screen too.
    screens->remove(changed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chooser->deleted.empty(); }, 20.0));
    EXPECT_TRUE(chooser->deleted.front());
    listAndWait(*meetings);
    // Looks for the new subject, since the old one would be missing after the rename even without
    // a delete.
    EXPECT_FALSE(chooser->entryWithSubject(changed.subject));
    // Stands last so that the log already covers the sign-in, the lists and all three changes.
    EXPECT_TRUE(testsupport::loggedLinesContaining(meetingpeer::kSeededToken).empty());
}

TEST_F(PLNMeetingsControllerTest, ARejectedTokenSignsInAgainAndCancelIsTold) {
    // With a token in the vault the controller has no reason to sign in first, so the refusal has
    // to come from the service.
    ASSERT_TRUE(SecureCredentialManager::setPLNOAuthAccessToken(u"expired-token"_s, u"alice"_s, nullptr));
    auto meetings = controller();
    // The refused list must still be reported to the chooser, or this wait would time out.
    listAndWait(*meetings);
    EXPECT_EQ(screens->signIns, 1) << "the service said InvalidToken";
    EXPECT_FALSE(chooser->lastError) << "no error shown while signing in";
    EXPECT_EQ(chooser->retries, 1);
    EXPECT_EQ(SecureCredentialManager::plnOAuthTokenForUsername(u"alice"_s, nullptr),
              meetingpeer::kSeededToken);

    // A failure that is not about the token is the chooser's to show.
    MeetingPeer::shared().setPlan(
        {{u"list"_s, QJsonObject{{u"json"_s, QJsonObject{{u"err"_s, u"ServerUnavailable"_s}}}}}});
    // The stored token is the seeded one by now, so the planned error is the only thing wrong. The
    // sign-in count staying at 1 shows that this error does not lead to another sign-in.
    listAndWait(*meetings);
    ASSERT_TRUE(chooser->lastError);
    EXPECT_EQ(chooser->lastError->code(), TovrinRestErrorServerUnavailable);
    EXPECT_EQ(screens->signIns, 1);

    // Without a stored token the next list goes straight to the sign-in screen, which now cancels.
    SecureCredentialManager::removePLNOAuthTokenForUsername(u"alice"_s, nullptr);
    screens->cancelSignIn = true;
    // The test holds this controller for this one statement, and the cancel is checked at once, so
    // it has to be told within the call.
    controller()->listMeetings();
    EXPECT_EQ(chooser->cancelled, 1);
}

} // namespace pln_meetings_controller_test
