// The message's header and body scroll as one document, at the default and at the largest text
// size: the page fills the screen's view and is scrolled by the document itself (no box of its own
// under the header, its scroll bar running beside the header too), a wheel turned or a finger
// dragged over the header moves header and body together until the header has gone out of sight,
// and the header's texts take their type categories' sizes.
#include "MessageViewFixture.h"
#include "PageScrolling.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DynamicTypeTruncatingLabel.h"
#include "ui/toolkit/FontDynamicType.h"

using namespace Qt::StringLiterals;

namespace message_view_scrolling_test {

using messageviewtest::MessageViewFixture;

class MessageViewScrolling : public MessageViewFixture {
protected:
    // A message from Bob to many people, with a sender on his behalf and a long body.
    MessageItemPtr longMessage(const QString& itemId) {
        QString paragraphs;
        for (int i = 0; i < 60; ++i)
            paragraphs += u"<p>Paragraph %1 of the figures for the third quarter.</p>"_s.arg(i);
        auto m = htmlMessage(itemId, paragraphs);
        m->setSubject(u"Quarterly figures for every region and team"_s);
        m->setFrom(address(u"bob@example.test"_s, u"Bob Builder"_s));
        m->setSender(address(u"assistant@example.test"_s, u"Ada Assistant"_s));
        for (const QString& name : {u"Ann Archer"_s, u"Ben Baker"_s, u"Cleo Cook"_s, u"Dan Driver"_s})
            m->addToRecipientsObject(address(name.section(u' ', 0, 0).toLower() + u"@example.test"_s, name));
        return m;
    }
    // The top of the body's first paragraph in the web view's points.
    double firstParagraphTop(MessageViewController& screen) {
        return eval(screen, u"String(document.querySelector('p').getBoundingClientRect().top)"_s).toDouble() *
               screen.bodyWebView()->zoomScale();
    }
};

TEST_F(MessageViewScrolling, HeaderAndBodyScrollAsOneDocumentByWheelAndByDrag) {
    struct Input {
        const char* name;
        bool wheel;
    };
    const Input inputs[] = {{"wheel", true}, {"drag", false}};
    for (const auto& look : uitest::kScreenLooks) {
        for (const Input& input : inputs) {
            const QString name = look.name() + u'-' + QString::fromLatin1(input.name);
            SCOPED_TRACE(name.toStdString());
            useLook(look);
            auto m = longMessage(u"scroll-"_s + name);
            ASSERT_TRUE(context_->save());
            showList({m});
            MessageViewController* screen = open(0);
            ASSERT_TRUE(screen);
            ui::WebEngineView& web = *screen->bodyWebView();
            ASSERT_TRUE(testsupport::waitUntil([&] {
                window->layoutIfNeeded();
                return web.contentsSize().height() > 2 * web.bounds().height() &&
                       web.scrollPosition().y() < 0.5;
            }));

            // The header's texts at their categories' sizes: larger than the default ones at the
            // largest text size.
            const std::pair<double, QString> texts[] = {
                {screen->subjectTextView()->font().pointSize(), screen->subjectTextView()->typeCategory()},
                {screen->senderNameButton()->font().pointSize(), screen->senderNameButton()->typeCategory()},
                {screen->recipientSummary()->font().pointSize(), screen->recipientSummary()->typeCategory()},
                {screen->sentByLabel()->font().pointSize(), screen->sentByLabel()->typeCategory()},
                {screen->mailTimeStampLabel()->font().pointSize(),
                 screen->mailTimeStampLabel()->typeCategory()},
            };
            for (const auto& [size, category] : texts) {
                ASSERT_FALSE(category.isEmpty());
                EXPECT_EQ(size, FontDynamicType::pointSizeForTypeCategory(category))
                    << category.toStdString();
                if (look.largestText)
                    EXPECT_GT(size, FontDynamicType::defaultPointSizeForTypeCategory(category))
                        << category.toStdString();
            }

            // One document: the page fills the screen's view, the document scrolls, nothing in it
            // scrolls a box of its own, and the body starts under the header.
            EXPECT_EQ(web.frame(), screen->view()->bounds());
            EXPECT_NEAR(eval(*screen, u"String(window.innerHeight)"_s).toDouble() * web.zoomScale(),
                        web.bounds().height(), 1);
            EXPECT_EQ(uitest::innerScrollerCount(web), u"0"_s);
            const auto header = [&] { return screen->headerView()->frame(); };
            const double gap = firstParagraphTop(*screen) - header().bottom();
            EXPECT_GE(gap, 0);
            EXPECT_EQ(header().top(), 0);
            // The document's one scroll bar runs the whole height of the view, the header's too: at
            // the view's right edge beside the subject a touch reaches the page, not the header.
            const QPointF besideSubject = web.convertPointToView(
                QPointF(web.bounds().width() - 3, screen->subjectTextView()->frame().center().y()), nullptr);
            EXPECT_TRUE(testsupport::waitUntil([&] {
                window->layoutIfNeeded();
                return !screen->headerView()->isAncestorOf(uitest::widgetAt(*window, besideSubject)) &&
                       uitest::widgetAt(*window, besideSubject) != screen->headerView();
            })) << uitest::widgetAt(*window, besideSubject)->metaObject()->className();

            // Wheel or drag over the header (first on the sender's name, which a drag does not
            // tap) until the header has gone: header and body move as one.
            QPointF at = screen->senderNameButton()->convertPointToView(
                screen->senderNameButton()->bounds().center(), nullptr);
            for (int step = 0; step < 12 && header().bottom() > 0; ++step) {
                const double before = web.scrollPosition().y();
                if (input.wheel)
                    uitest::wheelAt(*window, at, -2);
                else
                    uitest::drag(*window, at, at - QPointF(0, 100));
                ASSERT_TRUE(testsupport::waitUntil([&] {
                    window->layoutIfNeeded();
                    return web.scrollPosition().y() > before + 10;
                })) << "step "
                    << step << " at " << at.y() << " did not scroll from " << before;
                // The page may still be gliding after a wheel: header and body come to rest as one.
                EXPECT_TRUE(testsupport::waitUntil([&] {
                    window->layoutIfNeeded();
                    return std::abs(header().top() + web.scrollPosition().y() * web.zoomScale()) < 1 &&
                           std::abs(firstParagraphTop(*screen) - header().bottom() - gap) < 1;
                })) << "step "
                    << step << ": the header at " << header().top() << ", the page scrolled by "
                    << web.scrollPosition().y() << ", the body "
                    << firstParagraphTop(*screen) - header().bottom() << " under the header instead of "
                    << gap;
                if (step == 0) {
                    EXPECT_TRUE(uitest::waitForPaintedFirstLine(*window, web));
                    saveScreenshot(u"message_view_scrolling_"_s + name);
                }
                // The next turn or drag over what still shows of the header.
                const QRectF shown = header().intersected(web.bounds());
                at = web.convertPointToView(QPointF(shown.center().x(), shown.center().y()), nullptr);
            }
            EXPECT_LE(header().bottom(), 0) << "the header still shows";
            EXPECT_TRUE(recorded.contactsShown.empty()) << "a drag over the sender's name tapped it";
            EXPECT_TRUE(uitest::waitForPaintedFirstLine(*window, web));
            saveScreenshot(u"message_view_scrolled_"_s + name);
            navigation->popViewControllerAnimated(false);
        }
    }
}

} // namespace message_view_scrolling_test
