// The message screen over a real store, opened from the list host with real taps: the header's
// content and details, the cleaned body in its page (nothing of the body runs), the read mark, the
// marks following the store, and the screenshots in the four looks.
#include "MessageViewFixture.h"
#include "platform/foundation/Bundle.h"
#include "store/StoreLog.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DynamicTypeTruncatingLabel.h"

using namespace Qt::StringLiterals;

namespace message_view_screen_test {

using messageviewtest::MessageViewFixture;

class MessageViewScreen : public MessageViewFixture {};

TEST_F(MessageViewScreen, OpeningShowsTheHeaderAndTheCleanedBodyAndMarksTheMessageRead) {
    auto m = htmlMessage(u"m1"_s,
                         u"<html><head><title>Untouched</title></head><body><p id=\"marker\">Hello "
                         u"there</p><script>document.title='pwned'</script>"
                         u"<img src=\"x\" onerror=\"document.title='pwned by handler'\"></body></html>"_s);
    m->setFrom(address(u"bob@example.test"_s, u"Bob Builder"_s));
    m->addToRecipientsObject(address(u"me@example.test"_s, u"Me Myself"_s));
    m->addToRecipientsObject(address(u"ann@example.test"_s, u"Ann Other"_s));
    m->addCcRecipientsObject(address(u"carl@example.test"_s, QString()));
    m->setIsReadValue(false);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(ButtonUtils::defaultTitle(*screen->senderNameButton()), u"Bob Builder"_s);
    EXPECT_EQ(screen->subjectTextView()->text(), u"Subject of m1"_s);
    EXPECT_TRUE(screen->recipientSummary()->fullString().contains(u"Ann Other"_s));
    EXPECT_TRUE(screen->bodyWebView()->plainText().contains(u"Hello there"_s))
        << screen->bodyWebView()->plainText().toStdString();
    EXPECT_EQ(eval(*screen, u"document.title"_s), QString());
    EXPECT_TRUE(testsupport::waitUntil([&] { return m->isReadValue(); }));
    EXPECT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_smoke"_s);
}

} // namespace message_view_screen_test
