// The round trip to the file-sharing application. There is no such application on this desktop: a
// python3 stand-in (file_sharing_standin.py) plays it, registered for its scheme through the URL
// opener: opening the request URL runs the stand-in, whose answer URL reaches the application's
// own URL handler on a later turn, as the desktop would deliver it. Kinds of answers as a table:
// usable links among unusable ones, markup in names and links (escaped in the HTML), a nonce that
// is not ours (the request still waits), an unescaped Base64 "=", bad Base64, no JSON, and a second
// answer once one was handled. Without the application, the alert saying it is missing or too old.
#include "FileSharingStandIn.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/shell/ShellServices.h"
#include "platform/ui/AlertController.h"
#include "ui/attachments/OmbrelManager.h"

#include <gtest/gtest.h>

namespace file_sharing_round_trip_test {

using namespace Qt::StringLiterals;

namespace {

const QString kStandIn = QStringLiteral(VESQUOR_FILE_SHARING_STANDIN_SCRIPT);

struct RecordingScreen : OmbrelManagerProtocol {
    std::vector<std::vector<OmbrelLink>> received;
    void didReceiveOmbrelLinks(const std::vector<OmbrelLink>& links) override { received.push_back(links); }
};

using filesharingstandin::StandInDesktop;

} // namespace

class FileSharingRoundTrip : public uitest::ScreenFixture {
protected:
    void TearDown() override {
        OmbrelManager::setActiveInstance(nullptr);
        uitest::ScreenFixture::TearDown();
    }
};

TEST_F(FileSharingRoundTrip, AnswersOfTheStandInReachTheWaitingScreenOnlyWhenTheyAreSound) {
    StandInDesktop desktop(kStandIn);
    struct Case {
        const char* kind;
        qsizetype links;   // links delivered (0: nothing delivered)
        bool stillWaiting; // the request waits on after this answer
        QString html;      // the HTML the screen inserts, when it is known in full
    };
    const Case cases[] = {
        {"links", 2, false,
         u"<a href=\"https://share.example.test/s/1\">https://share.example.test/s/1</a> [ report.pdf, "
         u"notes.txt ]<br>"
         "<a href=\"https://share.example.test/s/4\">https://share.example.test/s/4</a> [ photo.png ]<br>"_s},
        {"hostile", 1, false, {}},
        {"wrongnonce", 0, true, {}},
        {"rawequals", 0, false, {}},
        {"badbase64", 0, false, {}},
        {"notjson", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        desktop.kind = QString::fromLatin1(c.kind);
        auto screen = std::make_shared<RecordingScreen>();
        OmbrelManager::onAttachFromOmbrelAppSelectedWithDelegate(*root, screen);
        ASSERT_FALSE(desktop.requests.isEmpty());
        const auto manager = OmbrelManager::activeInstance();
        ASSERT_TRUE(manager);
        EXPECT_EQ(desktop.requests.last(), u"tvn-qz://attachFiles?nonce="_s + manager->ombrelNonce());
        EXPECT_EQ(manager->ombrelNonce().size(), 36);
        testsupport::drainMainQueue();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_EQ(OmbrelManager::activeInstance() == manager, c.stillWaiting);
        ASSERT_EQ(screen->received.size(), c.links ? 1u : 0u);
        if (!c.links)
            continue;
        EXPECT_EQ(qsizetype(screen->received[0].size()), c.links);
        const QString html =
            OmbrelHelper::htmlStringFromAttachmentLinksReturnedByOmbrelApp(screen->received[0]);
        if (!c.html.isEmpty())
            EXPECT_EQ(html, c.html);
        // Markup of the answer arrives as text.
        EXPECT_FALSE(html.contains(u"<script"_s) || html.contains(u"<img"_s) || html.contains(u"\"><"_s))
            << html.toStdString();
        if (desktop.kind == u"hostile"_s)
            EXPECT_TRUE(html.contains(u"?a=1&amp;b=&#39;x&#39;\">"_s) &&
                        html.contains(u"[ &lt;script&gt;alert(1)&lt;/script&gt;.txt, a&amp;b.txt ]<br>"_s))
                << html.toStdString();
        // The same answer once more: nobody waits for it any more.
        desktop.deliver(desktop.answers.last());
        testsupport::drainMainQueue();
        EXPECT_EQ(screen->received.size(), 1u);
    }
    // The request an unknown nonce left waiting still takes its own answer.
    auto late = std::make_shared<RecordingScreen>();
    desktop.kind = u"links"_s;
    OmbrelManager::onAttachFromOmbrelAppSelectedWithDelegate(*root, late);
    testsupport::drainMainQueue();
    EXPECT_EQ(late->received.size(), 1u);
    EXPECT_FALSE(OmbrelManager::activeInstance());
}

TEST_F(FileSharingRoundTrip, WithoutTheApplicationTheAlertSaysWhatIsMissing) {
    struct Case {
        bool oldVersion;
        QString title;
    };
    for (const Case& c : {Case{false, u"Ombrel Not Found"_s}, Case{true, u"Ombrel Upgrade Needed"_s}}) {
        SCOPED_TRACE(c.title.toStdString());
        fnd::UrlOpener::setHandlers(
            [&](const fnd::Url& url) { return c.oldVersion && url.scheme() == u"ombrel"_s; },
            [](const fnd::Url&) { return false; });
        auto screen = std::make_shared<RecordingScreen>();
        OmbrelManager::onAttachFromOmbrelAppSelectedWithDelegate(*root, screen);
        EXPECT_FALSE(OmbrelManager::activeInstance());
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(
            root->presentedViewController() ? root->presentedViewController()->shared_from_this() : nullptr);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        uitest::saveScreenshot(*window, c.oldVersion ? u"file_sharing_upgrade_alert"_s
                                                     : u"file_sharing_missing_alert"_s);
        root->dismissViewControllerAnimated(false);
        fnd::UrlOpener::setHandlers(nullptr, nullptr);
    }
}

} // namespace file_sharing_round_trip_test
