// Contact cards attached to a mail, previewed in the application as it composes itself, against the
// real server (SOGo on loopback): bob's mail with four cards (python3 writes them: two with values
// labelled Windows-1252 and ISO-8859-1 in those code pages, one UTF-8 file, one UTF-16 file) put
// into alice's Inbox over IMAP and opened with a real tap. A real tap on each card's row downloads
// it from the server and opens the contact screen with the card's name and organisation as written,
// never decoded twice ("Müller", not "MÃ¼ller"); the code page each was read in goes to analytics.
// In the phone's and the tablet's looks, with screenshots.
#include "ComposedMailPane.h"
#include "SetupTestSupport.h"
#include "contacts/ManagedObjectContact.h"
#include "platform/foundation/CharsetConverter.h"
#include "ui/contacts/ContactViewController.h"

namespace card_previews_sogo_test {

using namespace Qt::StringLiterals;

class CardPreviewsSogo : public composedmailpane::ComposedMailPane,
                         public ::testing::WithParamInterface<uitest::Look> {
protected:
    CardPreviewsSogo()
        : ComposedMailPane(u"vqcards-"_s, u"14.1"_s) {}

    // The labels of the card-encoding events analytics received.
    QStringList encodingsReported() {
        QStringList labels;
        for (const auto& event : analytics->events())
            if (event.action == u"VCardtringEncodingGSCollectionEvent")
                labels << event.label;
        return labels;
    }
    ContactViewController* waitForContactScreen(MessageViewController& screen) {
        ContactViewController* contact = nullptr;
        testsupport::waitUntil(
            [&] {
                ui::NavigationController* nav = screen.navigationController();
                contact = nav ? dynamic_cast<ContactViewController*>(nav->topViewController()) : nullptr;
                return contact && contact->contact() && settled();
            },
            60);
        return contact;
    }
};

TEST_P(CardPreviewsSogo, CardsInEveryEncodingShowTheirNamesAsWritten) {
    const uitest::Look& shown = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithInbox(shown));
    const QString subject = tag + u" cards"_s;
    composedmailpane::caseMails({u"append"_s, subject, u"cards"_s});
    ASSERT_NO_FATAL_FAILURE(syncUntilListed({subject}));
    MessageViewController* screen = openMessage(subject);
    ASSERT_TRUE(screen);

    const struct Card {
        QString file;
        QString firstName;
        QString lastName;
        fnd::StringEncoding encoding;
    } cards[] = {
        {u"Windows-1252.vcf"_s, u"Jürgen"_s, u"Müller"_s, fnd::kWindowsCP1252StringEncoding},
        {u"ISO-8859-1.vcf"_s, u"Jürgen"_s, u"Müller"_s, fnd::kWindowsCP1252StringEncoding},
        {u"UTF-8.vcf"_s, u"Jürgen"_s, u"Müller-Łukasz"_s, fnd::kUTF8StringEncoding},
        {u"UTF-16.vcf"_s, u"Jürgen"_s, u"Müller-Łukasz"_s, fnd::kUTF16LittleEndianStringEncoding},
    };
    // The table lists the files once its header is opened.
    uitest::saveScreenshot(*window, u"card_previews_message_"_s + shown.name());
    if (!testsupport::waitUntil([&] { return uitest::findVisible(*window, cards[0].file) && settled(); },
                                5)) {
        ASSERT_TRUE(uitest::activate(*window, u"Attachments (4)"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return uitest::findVisible(*window, cards[0].file) && settled();
        })) << "the attachment table lists the cards";
    }
    uitest::saveScreenshot(*window, u"card_previews_rows_"_s + shown.name());
    QStringList expectedEncodings;
    for (const Card& card : cards) {
        SCOPED_TRACE(card.file.toStdString());
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return uitest::findVisible(*window, card.file) && settled(); }, 20));
        // The tap downloads the card from the server, then opens it.
        ASSERT_TRUE(uitest::activate(*window, card.file));
        ContactViewController* contact = waitForContactScreen(*screen);
        ASSERT_TRUE(contact) << "the card opens in the contact screen";
        EXPECT_EQ(contact->contact()->firstName(), card.firstName);
        EXPECT_EQ(contact->contact()->lastName(), card.lastName);
        EXPECT_EQ(contact->contact()->companyName(), u"Straßenbau Köln"_s);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return uitest::findVisible(*window, card.firstName + u' ' + card.lastName);
        })) << "the contact screen shows the name as written";
        EXPECT_FALSE(uitest::findVisible(*window, u"Jürgen MÃ¼ller"_s));
        expectedEncodings << fnd::localizedNameOfStringEncoding(card.encoding);
        uitest::saveScreenshot(*window, u"card_previews_"_s + QFileInfo(card.file).baseName().toLower() +
                                            u'_' + shown.name());
        ASSERT_TRUE(uitest::activate(*window, u"NavigationBarBackButton"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            ui::NavigationController* nav = screen->navigationController();
            return nav && nav->topViewController() == screen && settled();
        }));
    }
    EXPECT_EQ(encodingsReported(), expectedEncodings) << "the code page each card was read in";
}

INSTANTIATE_TEST_SUITE_P(Looks, CardPreviewsSogo,
                         ::testing::Values(uitest::kScreenLooks[0], uitest::kScreenLooks[1]),
                         [](const ::testing::TestParamInfo<uitest::Look>& info) {
                             return info.param.name().replace(u'-', u'_').toStdString();
                         });

} // namespace card_previews_sogo_test
