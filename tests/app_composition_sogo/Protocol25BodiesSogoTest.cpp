// Mail bodies of an account at ActiveSync 2.5, in the application as it composes itself, against
// the real server (SOGo on loopback). At 2.5 a body comes as Email:Body, which that protocol
// defines as plain text: an HTML mail (with and without a plain alternative) and a plain mail, put
// into alice's Inbox over IMAP, are opened with a real tap on their rows and shown as text, their
// markup never shown as characters, with the account's HTML format (the default) and with the
// plain-text format its policy may set; each body is also downloaded whole with "Download complete
// message", the fetch that asks for a body format of its own, and compared with what python3's
// email package reads.
#include "ComposedMailPane.h"
#include "activesync/commands/ProvisionParser.h"
#include "mail/BodyItem.h"
#include "store/ActiveSyncPolicies.h"
#include "ui/toolkit/IndicatorButtons.h"

namespace protocol_25_bodies_sogo_test {

using namespace Qt::StringLiterals;
using composedmailpane::emailPackageBody;

struct Format {
    const char* name;
    bool html;
};

class Protocol25BodiesSogo : public composedmailpane::ComposedMailPane,
                             public ::testing::WithParamInterface<Format> {
protected:
    Protocol25BodiesSogo()
        : ComposedMailPane(u"vq25-"_s, u"2.5"_s) {}

    // A device of its own: the server keeps, per device and folder, the body type a device last
    // asked for, and a device that synced the Inbox at 14.1 with HTML asked is answered HTML in a
    // 2.5 Sync's Email:Body too (whose request cannot name a body type at that version).
    QString deviceIdForAccount() override {
        return u"VQ25"_s + fnd::createUuidString().remove(u'-').left(28);
    }

    // The plain-text format is the policy's: HTML mail not allowed.
    void adjustAccount(TKExchangeAccount& account) override {
        if (GetParam().html)
            return;
        if (const auto policies = account.activeSyncPolicies()) {
            policies->setAllowHTMLEmail(false);
            return;
        }
        auto document = std::make_shared<PolicyEASProvisionDoc>();
        document->allowHTMLEmail = false;
        account.setActiveSyncPolicies(
            ActiveSyncPolicies::createFromPolicyParser(document, account.managedObjectContext()));
    }

    // What the page shows: its text, the marked-up elements in it, and the addresses of its links.
    QString shownText(MessageViewController& screen) {
        return screen.bodyWebView()->plainText().simplified();
    }
    QString escapedMarkup(MessageViewController& screen) {
        return screen.bodyWebView()->stringByEvaluatingJavaScriptFromString(
            u"(document.body.innerText.match(/<\\/?[a-z]+[^>]*>/gi) || []).join(' ')"_s);
    }
    QString linkAddresses(MessageViewController& screen) {
        return screen.bodyWebView()->stringByEvaluatingJavaScriptFromString(
            u"Array.from(document.querySelectorAll('a[href]')).map(function(a){return a.href;}).join(' ')"_s);
    }
    // The body on screen holds every paragraph the email package reads and nothing of its markup.
    void expectShownAsRead(MessageViewController& screen, const QString& subject) {
        const auto read = emailPackageBody(subject);
        ASSERT_FALSE(read.paragraphs.isEmpty());
        const QString shown = shownText(screen);
        for (const QString& paragraph : read.paragraphs)
            EXPECT_TRUE(shown.contains(paragraph))
                << paragraph.toStdString() << " in " << shown.toStdString();
        EXPECT_EQ(escapedMarkup(screen), QString()) << shown.toStdString();
        for (const QString& address : linkAddresses(screen).split(u' ', Qt::SkipEmptyParts))
            EXPECT_FALSE(address.contains(u"%3C"_s) || address.contains(u'<') || address.contains(u"%3E"_s))
                << "a link's address ends in markup: " << address.toStdString();
    }
};

TEST_P(Protocol25BodiesSogo, HtmlAndPlainMailsShowTheirTextNeverTheirMarkup) {
    ASSERT_NO_FATAL_FAILURE(startWithInbox(uitest::kScreenLooks[0]));
    const QStringList kinds = {u"html"_s, u"html-only"_s, u"plain"_s};
    QStringList subjects;
    for (const QString& kind : kinds) {
        subjects << tag + u' ' + kind;
        composedmailpane::caseMails({u"append"_s, subjects.back(), kind});
    }
    ASSERT_NO_FATAL_FAILURE(syncUntilListed(subjects));

    for (qsizetype at = 0; at < subjects.size(); ++at) {
        const QString& subject = subjects[at];
        SCOPED_TRACE(subject.toStdString());
        MessageViewController* screen = openMessage(subject);
        ASSERT_TRUE(screen);
        ASSERT_NO_FATAL_FAILURE(expectShownAsRead(*screen, subject));
        ASSERT_TRUE(uitest::waitForPaintedText(*window, screen->headerHeight() + 44));
        uitest::saveScreenshot(*window, u"protocol-25-"_s + QString::fromLatin1(GetParam().name) + u'-' +
                                            kinds[at] + u"-synced"_s);

        // The whole body from the server: the fetch asks for its own body format.
        const auto body = screen->message()->itemBody();
        ASSERT_TRUE(body);
        body->setIsTruncatedValue(true);
        ASSERT_TRUE(screen->message()->managedObjectContext()->save());
        ASSERT_NO_FATAL_FAILURE(backToList());
        screen = openMessage(subject);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->loadMessageButton()->isHidden(); }));
        screen->bodyWebView()->setScrollPosition(QPointF(0, 1e6));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            auto& button = *screen->loadMessageButton();
            return window->bounds().contains(button.convertPointToView(button.bounds().center(), nullptr));
        }));
        uitest::tap(*screen->loadMessageButton());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return !screen->message()->itemBody()->isTruncatedValue() &&
                       screen->loadMessageButton()->isHidden() && !screen->bodyWebView()->isLoading();
            },
            60));
        ASSERT_NO_FATAL_FAILURE(expectShownAsRead(*screen, subject));
        ASSERT_TRUE(uitest::waitForPaintedText(*window, screen->headerHeight() + 44));
        uitest::saveScreenshot(*window, u"protocol-25-"_s + QString::fromLatin1(GetParam().name) + u'-' +
                                            kinds[at] + u"-fetched"_s);
        ASSERT_NO_FATAL_FAILURE(backToList());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Protocol25BodiesSogo,
                         ::testing::Values(Format{"html-format", true}, Format{"plain-format", false}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return info.param.html ? std::string("HtmlFormat") : std::string("PlainFormat");
                         });

} // namespace protocol_25_bodies_sogo_test
