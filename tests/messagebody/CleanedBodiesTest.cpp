// The cleaned copies of bodies: what finds a copy (the body's text, the cleaner's version, the
// loader's options) and what is held (the last few, within the bytes' bound); the loader's passes
// over messages taking a copy and keeping what they clean, and over S/MIME or rights-managed
// messages doing neither; the cleaning ahead of stored messages by their ids, on a worker.
#include "messagebody/CleanedBodies.h"

#include "MailTestSupport.h"
#include "mail/BodyItem.h"
#include "mail/MessageSecurityServices.h"
#include "messagebody/HtmlSanitizer.h"
#include "messagebody/MessageLoader.h"
#include "store/RightsManagementLicense.h"

using namespace Qt::StringLiterals;
using messagebody::CleanedBodies;
using messagebody::HtmlSanitizer;
using messagebody::MessageLoader;
using messagebody::SanitizedBody;

namespace {

constexpr unsigned kNoEditing = MessageLoader::MessageLoaderOptionRemoveContentEditable;

SanitizedBody cleanedCopy(const QString& html) {
    return *HtmlSanitizer::sanitize(html);
}

// What one pass delivered, and how many slices it told before.
struct Delivered {
    int calls = 0;
    int slicesTold = 0;
    QString innerHtml;
    std::optional<MessageLoader::DocumentAttributes> attributes;
};

// A body of `paragraphs` paragraphs of its own (the tag in each), with a colour and a remote picture.
QString bodyOf(const QString& tag, int paragraphs) {
    return u"<html><body bgcolor=\"#abcdef\"><div contenteditable=\"true\">"_s +
           QString(u"<p class=\"c\">"_s + tag + u" <b>bold</b> <img src=\"https://x.test/a.png\"></p>"_s)
               .repeated(paragraphs) +
           u"</div></body></html>"_s;
}

} // namespace

TEST(CleanedBodies, ACopyIsFoundByItsBodyItsOptionsAndTheLastFewAreHeld) {
    CleanedBodies copies;
    const QString html = bodyOf(u"one"_s, 3);
    copies.keep(html, 0, cleanedCopy(html));
    const auto found = copies.find(QString(html.constData(), html.size()), 0);
    ASSERT_TRUE(found) << "the same text, another string";
    EXPECT_EQ(found->innerHtml, cleanedCopy(html).innerHtml);
    EXPECT_EQ(found->backgroundColor, u"#abcdef"_s);
    EXPECT_EQ(found->remoteReferences, 3);
    EXPECT_EQ(copies.found(), 1u);
    const struct {
        const char* name;
        QString html;
        unsigned options;
    } misses[] = {
        {"another loader's options", html, kNoEditing},
        {"a character changed", QString(html).replace(u"one"_s, u"onE"_s), 0},
        {"a character more", html + u' ', 0},
        {"the start alone", html.left(html.size() - 1), 0},
    };
    for (const auto& miss : misses) {
        SCOPED_TRACE(miss.name);
        EXPECT_FALSE(copies.find(miss.html, miss.options));
    }
    EXPECT_EQ(copies.found(), 1u);

    // The last few: the one found last is kept before the others, the oldest goes first.
    std::vector<QString> bodies;
    for (int i = 0; i < CleanedBodies::kMaxCopies; ++i) {
        bodies.push_back(bodyOf(u"b%1"_s.arg(i), 2));
        copies.keep(bodies.back(), 0, cleanedCopy(bodies.back()));
    }
    EXPECT_FALSE(copies.find(html, 0)) << "the first went when the ninth came";
    EXPECT_TRUE(copies.find(bodies[0], 0));
    const QString latest = bodyOf(u"latest"_s, 2);
    copies.keep(latest, 0, cleanedCopy(latest));
    EXPECT_TRUE(copies.find(bodies[0], 0)) << "found last, kept";
    EXPECT_FALSE(copies.find(bodies[1], 0)) << "the oldest not found since";
    EXPECT_TRUE(copies.find(latest, 0));

    // Bytes: a body that alone passes the bound is not kept, and nothing else goes for it.
    const QString huge(CleanedBodies::kMaxBytes / qsizetype(sizeof(QChar)), u'x');
    copies.keep(huge, 0, SanitizedBody{u"x"_s, QString(), 0});
    EXPECT_FALSE(copies.find(huge, 0));
    EXPECT_TRUE(copies.find(latest, 0));
    // Two that together pass it: the older goes.
    const QString half = QString(CleanedBodies::kMaxBytes / qsizetype(sizeof(QChar)) / 3, u'y');
    copies.keep(half, 0, SanitizedBody{u"y"_s, QString(), 0});
    copies.keep(half + u'z', 0, SanitizedBody{u"yz"_s, QString(), 0});
    EXPECT_TRUE(copies.find(half + u'z', 0));
    EXPECT_TRUE(copies.find(half, 0));
    copies.keep(half + u"zz"_s, 0, SanitizedBody{u"yzz"_s, QString(), 0});
    EXPECT_FALSE(copies.find(half + u'z', 0)) << "the least recently found of the three";
    EXPECT_TRUE(copies.find(half, 0));

    // Off: nothing found or kept; on again, empty.
    copies.setEnabled(false);
    EXPECT_FALSE(copies.find(half, 0));
    copies.keep(html, 0, cleanedCopy(html));
    copies.setEnabled(true);
    EXPECT_FALSE(copies.find(html, 0));
    EXPECT_FALSE(copies.find(half, 0));
}

class CleanedBodiesLoaderTest : public mailtest::MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        installMessageSecurityServices();
    }
    void TearDown() override {
        MailModelServices::setRightsManagement(nullptr);
        MailModelServices::setSMime(nullptr);
        MailTest::TearDown();
    }
    MessageItemPtr messageWithHtml(const QString& html) {
        auto m = message(u"m"_s + QString::number(++count_));
        m->setItemBody(BodyItem::createFromHtml(html, context_));
        return m;
    }
    MessageItemPtr encrypted(const QString& html) {
        auto m = messageWithHtml(html);
        m->setMimeStateValue(13);
        return m;
    }
    MessageItemPtr rightsManaged(const QString& html) {
        auto m = messageWithHtml(html);
        auto license = RightsManagementLicense::insertInManagedObjectContext(context_);
        license->setContentExpiryDate(RightsManagementLicense::noExpirationDate());
        license->setTemplateName(u"Do Not Forward"_s);
        m->setRightsManagementLicense(license);
        return m;
    }
    // One pass of `loader` over the message, to its end.
    Delivered load(MessageLoader& loader, const MessageItemPtr& item) {
        Delivered delivered;
        // The sanitizer tree's code is slow: the cleaner's time limit is not what is tested here.
        loader.setTimeLimit(std::chrono::minutes(1));
        loader.setCleanedSoFarCallback([&](const messagebody::CleanedSoFar&) { ++delivered.slicesTold; });
        loader.startMessageLoadWithMessageItem(
            item,
            MessageLoader::DocumentAttributeBodyBackgroundColor |
                MessageLoader::DocumentAttributeRemoteReferenceCount,
            [&](const QString& html, const std::optional<MessageLoader::DocumentAttributes>& attributes) {
                ++delivered.calls;
                delivered.innerHtml = html;
                delivered.attributes = attributes;
            },
            [&](const fnd::Error&) { ++delivered.calls; });
        EXPECT_EQ(delivered.calls, 0) << "on a later turn";
        EXPECT_TRUE(testsupport::waitUntil([&] { return delivered.calls > 0; }, 60));
        testsupport::drainMainQueue();
        EXPECT_EQ(delivered.calls, 1);
        loader.setCleanedSoFarCallback({});
        return delivered;
    }
    static MessageLoader::DocumentAttributes attributesOf(const SanitizedBody& body) {
        return {
            {MessageLoader::DocumentAttributeBodyBackgroundColor, body.backgroundColor},
            {MessageLoader::DocumentAttributeRemoteReferenceCount, QString::number(body.remoteReferences)}};
    }
    int count_ = 0;
};

// A pass over a message takes the copy of its body and tells nothing before it; a pass that cleans
// keeps what it made, for its body and its options; a body changed, in place or replaced, is cleaned
// anew; a pass over an HTML text neither takes nor keeps.
TEST_F(CleanedBodiesLoaderTest, APassTakesTheCopyOfItsBodyAndKeepsWhatItCleans) {
    const auto copies = std::make_shared<CleanedBodies>();
    const QString html = bodyOf(u"first"_s, 6000);
    const auto item = messageWithHtml(html);
    MessageLoader loader;
    loader.setCleanedBodies(copies);

    const Delivered cleaned = load(loader, item);
    EXPECT_GE(cleaned.slicesTold, 1) << "a body this large is told in slices";
    EXPECT_EQ(cleaned.innerHtml, cleanedCopy(html).innerHtml);
    EXPECT_EQ(copies->found(), 0u);

    const Delivered taken = load(loader, item);
    EXPECT_EQ(copies->found(), 1u);
    EXPECT_EQ(taken.slicesTold, 0);
    EXPECT_EQ(taken.innerHtml, cleaned.innerHtml);
    EXPECT_EQ(taken.attributes, attributesOf(cleanedCopy(html)));
    // Another loader of the screen's, with the same options, takes it too.
    MessageLoader another;
    another.setCleanedBodies(copies);
    EXPECT_EQ(load(another, item).innerHtml, cleaned.innerHtml);
    EXPECT_EQ(copies->found(), 2u);

    // Other options: cleaned with them (editability removed), and kept apart.
    MessageLoader noEditing(kNoEditing);
    noEditing.setCleanedBodies(copies);
    const Delivered withoutEditing = load(noEditing, item);
    EXPECT_EQ(copies->found(), 2u);
    EXPECT_FALSE(withoutEditing.innerHtml.contains(u"contenteditable"_s));
    EXPECT_TRUE(cleaned.innerHtml.contains(u"contenteditable"_s));
    EXPECT_EQ(load(noEditing, item).innerHtml, withoutEditing.innerHtml);
    EXPECT_EQ(copies->found(), 3u);

    // The body changed in place, then replaced: each shows itself, not the copy of the old text.
    const QString changed = bodyOf(u"changed"_s, 6000);
    item->itemBody()->setBodyAsHtmlWithContent(changed);
    const Delivered afterChange = load(loader, item);
    EXPECT_EQ(copies->found(), 3u);
    EXPECT_EQ(afterChange.innerHtml, cleanedCopy(changed).innerHtml);
    const QString replaced = bodyOf(u"replaced"_s, 10);
    item->setItemBody(BodyItem::createFromHtml(replaced, context_));
    EXPECT_EQ(load(loader, item).innerHtml, cleanedCopy(replaced).innerHtml);
    EXPECT_EQ(copies->found(), 3u);
    // The first text again: its copy is still held.
    item->setItemBody(BodyItem::createFromHtml(html, context_));
    EXPECT_EQ(load(loader, item).innerHtml, cleaned.innerHtml);
    EXPECT_EQ(copies->found(), 4u);

    // A pass over an HTML text (a quoted body, an event's notes) neither takes nor keeps.
    Delivered text;
    loader.startBodyLoadWithHtml(
        html, 0, [&](const QString& innerHtml, const auto&) { text.innerHtml = innerHtml, ++text.calls; },
        [&](const fnd::Error&) { ++text.calls; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return text.calls > 0; }, 60));
    EXPECT_EQ(text.innerHtml, cleaned.innerHtml);
    EXPECT_EQ(copies->found(), 4u);
    const QString onlyText = bodyOf(u"only as text"_s, 3);
    text = {};
    loader.startBodyLoadWithHtml(
        onlyText, 0, [&](const QString& innerHtml, const auto&) { text.innerHtml = innerHtml, ++text.calls; },
        [&](const fnd::Error&) { ++text.calls; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return text.calls > 0; }, 60));
    EXPECT_FALSE(copies->find(onlyText, 0));
}

// Nothing of an S/MIME or rights-managed message is taken or kept, whatever copies there are of the
// same text; nor of a body the cleaner refused.
TEST_F(CleanedBodiesLoaderTest, NothingOfAnEncryptedOrRightsManagedMessageIsTakenOrKept) {
    const auto copies = std::make_shared<CleanedBodies>();
    MessageLoader loader;
    loader.setCleanedBodies(copies);
    const QString shared = bodyOf(u"shared"_s, 20);
    copies->keep(shared, 0, SanitizedBody{u"<p>a copy that is not the body's</p>"_s, QString(), 0});
    const QString tooDeep = u"<div>"_s.repeated(300) + u"deep"_s;
    const struct {
        const char* name;
        MessageItemPtr item;
        QString html;
    } cases[] = {
        {"encrypted", encrypted(bodyOf(u"encrypted"_s, 20)), bodyOf(u"encrypted"_s, 20)},
        {"signed",
         [this] {
             auto m = messageWithHtml(bodyOf(u"signed"_s, 20));
             m->setMimeStateValue(11);
             return m;
         }(),
         bodyOf(u"signed"_s, 20)},
        {"rights-managed", rightsManaged(bodyOf(u"rights"_s, 20)), bodyOf(u"rights"_s, 20)},
        {"encrypted, a text with a copy", encrypted(shared), shared},
        {"rights-managed, a text with a copy", rightsManaged(shared), shared},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CleanedBodies::mayKeep(*c.item));
        const Delivered delivered = load(loader, c.item);
        EXPECT_EQ(delivered.innerHtml, cleanedCopy(c.html).innerHtml);
        EXPECT_EQ(copies->found(), 0u);
        if (c.html != shared)
            EXPECT_FALSE(copies->find(c.html, 0));
    }
    EXPECT_TRUE(CleanedBodies::mayKeep(*messageWithHtml(shared)));
    // A body the cleaner refuses is shown as its text and not kept.
    const auto refused = messageWithHtml(tooDeep);
    load(loader, refused);
    EXPECT_FALSE(copies->find(tooDeep, 0));
}

// The cleaning ahead reads each stored message in a context of its own and keeps the copy of a body
// that may be kept, as the loader with those options cleans it; a pass over the message then takes
// it. S/MIME and rights-managed messages, a message without a body, one not saved (nothing in the
// store), and a body already held are not cleaned.
TEST_F(CleanedBodiesLoaderTest, TheBodiesCleanedAheadAreWhatThePassesTake) {
    const auto copies = std::make_shared<CleanedBodies>();
    const QString plainHtml = bodyOf(u"plain"_s, 3000);
    const QString heldHtml = bodyOf(u"held"_s, 5);
    const QString secretHtml = bodyOf(u"secret"_s, 5);
    const QString rightsHtml = bodyOf(u"rights"_s, 5);
    const auto plain = messageWithHtml(plainHtml);
    const auto held = messageWithHtml(heldHtml);
    const auto secret = encrypted(secretHtml);
    const auto rights = rightsManaged(rightsHtml);
    const auto noBody = message(u"no body"_s);
    ASSERT_TRUE(context_->save());
    const auto unsaved = messageWithHtml(bodyOf(u"unsaved"_s, 5));
    copies->keep(heldHtml, kNoEditing, SanitizedBody{u"<p>held before</p>"_s, QString(), 0});

    copies->cleanAhead({secret->objectID(), rights->objectID(), noBody->objectID(), unsaved->objectID(),
                        held->objectID(), plain->objectID()},
                       kNoEditing);
    ASSERT_TRUE(testsupport::waitUntil([&] { return copies->cleanedAhead() == 1; }, 60));
    testsupport::drainMainQueue();
    EXPECT_EQ(copies->cleanedAhead(), 1u);
    const auto ahead = copies->find(plainHtml, kNoEditing);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->innerHtml,
              HtmlSanitizer::sanitize(plainHtml, MessageLoader::sanitizerOptions(kNoEditing))->innerHtml);
    EXPECT_FALSE(copies->find(plainHtml, 0)) << "cleaned with the options given";
    EXPECT_EQ(copies->find(heldHtml, kNoEditing)->innerHtml, u"<p>held before</p>"_s);
    EXPECT_FALSE(copies->find(secretHtml, kNoEditing));
    EXPECT_FALSE(copies->find(rightsHtml, kNoEditing));

    MessageLoader loader(kNoEditing);
    loader.setCleanedBodies(copies);
    const quint64 before = copies->found();
    const Delivered delivered = load(loader, plain);
    EXPECT_EQ(copies->found(), before + 1);
    EXPECT_EQ(delivered.slicesTold, 0);
    EXPECT_EQ(delivered.innerHtml, ahead->innerHtml);

    // Off: nothing is cleaned ahead.
    copies->setEnabled(false);
    const auto other = messageWithHtml(bodyOf(u"other"_s, 5));
    ASSERT_TRUE(context_->save());
    copies->cleanAhead({other->objectID()}, 0);
    for (int i = 0; i < 20; ++i)
        testsupport::drainMainQueue();
    EXPECT_EQ(copies->cleanedAhead(), 1u);
}
