// The loader's passes over messages of a real store file: what reaches the blocks, and when nothing
// may (a released loader, a replaced pass).
#include "messagebody/MessageLoader.h"

#include "MailTestSupport.h"
#include "mail/BodyItem.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

using namespace Qt::StringLiterals;
using messagebody::MessageLoader;

namespace {

// What the blocks of one pass received.
struct Outcome {
    int loadedCalls = 0;
    int failedCalls = 0;
    QString innerHtml;
    std::optional<MessageLoader::DocumentAttributes> attributes;
    std::optional<fnd::Error> error;

    MessageLoader::BodyLoadedCallback loaded() {
        return [this](const QString& html, const std::optional<MessageLoader::DocumentAttributes>& read) {
            ++loadedCalls;
            innerHtml = html;
            attributes = read;
        };
    }
    MessageLoader::BodyLoadFailedCallback failed() {
        return [this](const fnd::Error& e) {
            ++failedCalls;
            error = e;
        };
    }
    bool ended() const { return loadedCalls + failedCalls > 0; }
};

QString largeBody() {
    return u"<html><body bgcolor=\"#abcdef\">"_s +
           u"<p class=\"c\">Paragraph <b>bold</b> <a href=\"https://example.test/\">link</a></p>"_s.repeated(
               15000) +
           u"</body></html>"_s;
}

} // namespace

class MessageLoaderTest : public mailtest::MailTest {
protected:
    MessageItemPtr messageWithHtml(const QString& html) {
        auto m = message(u"m"_s + QString::number(++count_));
        m->setItemBody(BodyItem::createFromHtml(html, context_));
        return m;
    }
    int count_ = 0;
};

TEST_F(MessageLoaderTest, BodiesAndTheirBackgroundColour) {
    const auto withoutBody = message(u"empty"_s);
    const auto plain = message(u"plain"_s);
    plain->setItemBody(BodyItem::createFromText(u"a <b> & c"_s, context_));
    const unsigned colour = MessageLoader::DocumentAttributeBodyBackgroundColor;
    const struct {
        const char* name;
        MessageItemPtr item;
        unsigned attributes;
        QString innerHtml;
        std::optional<MessageLoader::DocumentAttributes> read;
    } cases[] = {
        {"no message", nullptr, colour, QString(), std::nullopt},
        {"no body", withoutBody, colour, QString(), std::nullopt},
        {"colour asked for", messageWithHtml(u"<body bgcolor=\"#ffeecc\"><p>x</p></body>"_s), colour,
         u"<p>x</p>"_s, MessageLoader::DocumentAttributes{{1, u"#ffeecc"_s}}},
        {"colour not asked for", messageWithHtml(u"<body bgcolor=\"#ffeecc\"><p>x</p></body>"_s), 0,
         u"<p>x</p>"_s, std::nullopt},
        {"no colour", messageWithHtml(u"<p onclick=\"x()\">y</p><script>z()</script>"_s), colour,
         u"<p>y</p>"_s, std::nullopt},
        {"plain text", plain, colour, u"<div dir=\"auto\" class=\"PlainText\">a &lt;b&gt; &amp; c</div>"_s,
         std::nullopt},
        {"remote references asked for",
         messageWithHtml(u"<img src=\"https://x.test/a.png\"><p style=\"background: url(http://x.test/b)\">"
                         u"y</p>"_s),
         colour | MessageLoader::DocumentAttributeRemoteReferenceCount,
         u"<img src=\"https://x.test/a.png\"><p style=\"background: url(http://x.test/b)\">y</p>"_s,
         MessageLoader::DocumentAttributes{{2, u"2"_s}}},
        {"no remote references", messageWithHtml(u"<body bgcolor=\"red\"><img src=\"cid:x\"></body>"_s),
         colour | MessageLoader::DocumentAttributeRemoteReferenceCount, u"<img src=\"cid:x\">"_s,
         MessageLoader::DocumentAttributes{{1, u"red"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLoader loader;
        Outcome outcome;
        loader.startMessageLoadWithMessageItem(c.item, c.attributes, outcome.loaded(), outcome.failed());
        EXPECT_FALSE(outcome.ended()) << "the blocks run on a later turn of the main loop";
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.ended(); }));
        testsupport::drainMainQueue();
        EXPECT_EQ(outcome.loadedCalls, 1);
        EXPECT_EQ(outcome.failedCalls, 0);
        EXPECT_EQ(outcome.innerHtml, c.innerHtml);
        EXPECT_EQ(outcome.attributes, c.read);
        EXPECT_EQ(loader.documentAttributes(), c.attributes);
    }
}

TEST_F(MessageLoaderTest, EditabilityIsRemovedOnlyWithTheOption) {
    const auto item = messageWithHtml(u"<div contenteditable=\"true\">e</div>"_s);
    for (const unsigned options : {0U, unsigned(MessageLoader::MessageLoaderOptionRemoveContentEditable)}) {
        MessageLoader loader(options);
        Outcome outcome;
        loader.startMessageLoadWithMessageItem(item, 0, outcome.loaded(), outcome.failed());
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.ended(); }));
        EXPECT_EQ(outcome.innerHtml,
                  options ? u"<div>e</div>"_s : u"<div contenteditable=\"true\">e</div>"_s);
    }
}

TEST_F(MessageLoaderTest, AReleasedLoaderCallsNoBlock) {
    auto loader = std::make_unique<MessageLoader>();
    Outcome outcome;
    loader->startMessageLoadWithMessageItem(messageWithHtml(largeBody()),
                                            MessageLoader::DocumentAttributeBodyBackgroundColor,
                                            outcome.loaded(), outcome.failed());
    // One slice runs: the pass is under way (a body this large takes several).
    testsupport::drainMainQueue();
    ASSERT_FALSE(outcome.ended());
    loader.reset();
    for (int i = 0; i < 5; ++i)
        testsupport::drainMainQueue();
    EXPECT_FALSE(outcome.ended());
}

TEST_F(MessageLoaderTest, ASecondPassReplacesTheFirst) {
    MessageLoader loader;
    Outcome first;
    Outcome second;
    loader.startMessageLoadWithMessageItem(messageWithHtml(largeBody()),
                                           MessageLoader::DocumentAttributeBodyBackgroundColor,
                                           first.loaded(), first.failed());
    testsupport::drainMainQueue();
    loader.startMessageLoadWithMessageItem(messageWithHtml(u"<p>second</p>"_s), 0, second.loaded(),
                                           second.failed());
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.ended(); }));
    for (int i = 0; i < 5; ++i)
        testsupport::drainMainQueue();
    EXPECT_EQ(second.loadedCalls, 1);
    EXPECT_EQ(second.innerHtml, u"<p>second</p>"_s);
    EXPECT_FALSE(first.ended());
}

// What a pass tells after each slice is the start of its result, growing, and ends before its
// blocks: for a body that is cleaned, one that fails part way (nested too deeply after a long
// start), and a pass replaced by another (which tells nothing more).
TEST_F(MessageLoaderTest, EachSliceTellsTheStartOfTheCleanedBody) {
    const QString tooDeep = largeBody().replace(u"</body>"_s, u"<div>"_s.repeated(300) + u"</body>"_s);
    const struct {
        const char* name;
        QString html;
        bool replaced;
        bool cleaned;
    } cases[] = {
        {"cleaned", largeBody(), false, true},
        {"fails part way", tooDeep, false, false},
        {"replaced", largeBody(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLoader loader;
        QList<QByteArray> told;
        QByteArray headStyles;
        QStringList colours;
        Outcome outcome;
        loader.setCleanedSoFarCallback([&](const messagebody::CleanedSoFar& cleaned) {
            EXPECT_FALSE(outcome.ended());
            headStyles = cleaned.headStyles.toByteArray();
            told << cleaned.body.toByteArray();
            colours << cleaned.backgroundColor;
        });
        loader.startMessageLoadWithMessageItem(messageWithHtml(c.html),
                                               MessageLoader::DocumentAttributeBodyBackgroundColor,
                                               outcome.loaded(), outcome.failed());
        Outcome second;
        if (c.replaced) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !told.isEmpty(); }));
            loader.setCleanedSoFarCallback({});
            loader.startMessageLoadWithMessageItem(messageWithHtml(u"<p>second</p>"_s), 0, second.loaded(),
                                                   second.failed());
            const qsizetype before = told.size();
            ASSERT_TRUE(testsupport::waitUntil([&] { return second.ended(); }));
            for (int i = 0; i < 5; ++i)
                testsupport::drainMainQueue();
            EXPECT_EQ(told.size(), before);
            EXPECT_FALSE(outcome.ended());
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.ended(); }, 30.0));
        // A body this large takes several slices, each adding to what the last told.
        ASSERT_GE(told.size(), 2);
        for (qsizetype i = 1; i < told.size(); ++i)
            EXPECT_TRUE(told[i].startsWith(told[i - 1])) << "slice " << i;
        EXPECT_EQ(colours.back(), u"#abcdef"_s);
        if (c.cleaned) {
            EXPECT_EQ(outcome.loadedCalls, 1);
            EXPECT_TRUE(outcome.innerHtml.toUtf8().startsWith(QByteArray(headStyles + told.back())));
            EXPECT_LT(told.back().size(), outcome.innerHtml.toUtf8().size());
        } else {
            EXPECT_EQ(outcome.failedCalls, 1);
        }
    }
}

TEST_F(MessageLoaderTest, OnTimeOutTheTextOfTheBodyIsDelivered) {
    MessageLoader loader;
    loader.setTimeLimit(std::chrono::milliseconds(0));
    const QString html =
        u"<body bgcolor=red><p>Hello <b>there</b></p><script>alert(1)</script><p>a &lt; b</p></body>"_s;
    Outcome outcome;
    loader.startMessageLoadWithMessageItem(messageWithHtml(html),
                                           MessageLoader::DocumentAttributeBodyBackgroundColor,
                                           outcome.loaded(), outcome.failed());
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.ended(); }));
    EXPECT_EQ(outcome.loadedCalls, 1);
    EXPECT_EQ(outcome.innerHtml, u"Hello there<br>a &lt; b<br>"_s);
    EXPECT_EQ(outcome.attributes, std::nullopt);
}

TEST_F(MessageLoaderTest, ABodyThatCannotBeCleanedFailsWithItsTextAtHand) {
    using messagebody::HtmlSanitizer;
    const QString cutNotice = u"<p dir=\"auto\" class=\"BodyNotice\"><i>"_s +
                              fnd::localized(u"MessageBodyTextCutNotice") + u"</i></p>"_s;
    const QString textOnlyNotice = u"<p dir=\"auto\" class=\"BodyNotice\"><i>"_s +
                                   fnd::localized(u"MessageBodyTextOnlyNotice") + u"</i></p>"_s;
    const struct {
        const char* name;
        QString html;
        QString fallback;
    } tooLarge[] = {
        // Its text is cut at the fallback's bound, and the notice says so.
        {"a text too long", QString(HtmlSanitizer::kMaxInputBytes + 1, u'x'),
         cutNotice + QString(HtmlSanitizer::kMaxFallbackLength, u'x')},
        // Its text is whole, but not its formatting: the notice says so.
        {"markup too large",
         u"<b title=\""_s + QString(HtmlSanitizer::kMaxInputBytes, u'x') + u"\">bold</b>"_s,
         textOnlyNotice + u"bold"_s},
    };
    MessageLoader loader;
    // The sanitizer tree's code is slow: the scan's time limit is not what is tested here.
    loader.setTextTimeLimit(std::chrono::minutes(2));
    for (const auto& c : tooLarge) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        loader.startBodyLoadWithHtml(c.html, 0, outcome.loaded(), outcome.failed());
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.ended(); }, 30));
        EXPECT_EQ(outcome.loadedCalls, 0);
        ASSERT_EQ(outcome.failedCalls, 1);
        EXPECT_EQ(outcome.error->code(), messagebody::MessageBodyErrorTooLarge);
        const QString fallback =
            outcome.error->userInfo().value(messagebody::kMessageLoaderFallbackHtmlKey).toString();
        EXPECT_EQ(fallback.size(), c.fallback.size());
        EXPECT_TRUE(fallback == c.fallback) << fallback.left(200).toStdString();
    }

    Outcome deep;
    loader.startMessageLoadWithMessageItem(
        messageWithHtml(u"<div>"_s.repeated(1000) + u"deep <b>text</b>"_s + u"</div>"_s.repeated(1000)), 0,
        deep.loaded(), deep.failed());
    ASSERT_TRUE(testsupport::waitUntil([&] { return deep.ended(); }));
    ASSERT_EQ(deep.failedCalls, 1);
    EXPECT_EQ(deep.error->code(), messagebody::MessageBodyErrorUnparsable);
    EXPECT_EQ(deep.error->userInfo().value(messagebody::kMessageLoaderFallbackHtmlKey).toString(),
              u"deep text<br>"_s);
}

// The body's text is made off the main thread: the main loop turns between the end of the cleaner's
// time and the text's arrival (a block posted right after the start runs before the text comes), and
// the block is called on the main thread, once. A pass replaced while its text is being made calls
// nothing.
TEST_F(MessageLoaderTest, TheTextIsMadeOffTheMainThreadAndHandedBack) {
    MessageLoader loader;
    loader.setTimeLimit(std::chrono::milliseconds(0));
    loader.setTextTimeLimit(std::chrono::minutes(2));
    const QString html = u"<p>x &amp; y</p>"_s.repeated(500);
    Outcome outcome;
    bool calledOnMain = false;
    loader.startBodyLoadWithHtml(
        html, 0,
        [&](const QString& text, const std::optional<MessageLoader::DocumentAttributes>& attributes) {
            calledOnMain = fnd::DispatchQueue::isMainThread();
            outcome.loaded()(text, attributes);
        },
        outcome.failed());
    std::optional<bool> endedWhenTheLoopTurned;
    fnd::DispatchQueue::main()->async([&] { endedWhenTheLoopTurned = outcome.ended(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.ended(); }, 30));
    ASSERT_TRUE(endedWhenTheLoopTurned.has_value());
    EXPECT_FALSE(*endedWhenTheLoopTurned);
    EXPECT_TRUE(calledOnMain);
    EXPECT_EQ(outcome.loadedCalls, 1);
    EXPECT_EQ(outcome.innerHtml, u"x &amp; y<br>"_s.repeated(500));

    // A pass replaced once its text is being made: the next pass's text is made after it (one at
    // a time), so when that one has come, the replaced one's would have come before.
    Outcome replaced;
    Outcome next;
    loader.startBodyLoadWithHtml(html, 0, replaced.loaded(), replaced.failed());
    // The first slice ends the cleaner's time and hands the text over; the block posted now runs
    // right after it, before the text can come back.
    fnd::DispatchQueue::main()->async(
        [&] { loader.startBodyLoadWithHtml(u"<p>next</p>"_s, 0, next.loaded(), next.failed()); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return next.ended(); }, 30));
    testsupport::drainMainQueue();
    EXPECT_EQ(next.innerHtml, u"next<br>"_s);
    EXPECT_FALSE(replaced.ended());
}
