// Mail links ("tvnmail", "mailto") read into fields and into new messages of the store.
#include "ShellFixture.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/TvnMailUrlParser.h"

#include <QtCore/QSet>

namespace mail_link_parser_test {

using namespace Qt::StringLiterals;

// Turns a recipient set into something EXPECT_EQ can compare and print. An absent set becomes the
// single entry "<nil>", while a set that is present but empty gives an empty list, so the two
// cases can't pass for each other.
QStringList addresses(const std::optional<QSet<EasRecipient>>& recipients) {
    QStringList list;
    if (!recipients)
        return {u"<nil>"_s};
    for (const auto& recipient : *recipients)
        list << recipient.emailAddress();
    // QSet iterates in no fixed order, so the list is sorted before it is compared. Expected lists
    // with several addresses must therefore be written in sorted order, as dan before eve.
    list.sort();
    return list;
}

// One link and what the parser must report for it. An unset optional means the parser has no value
// for that field, which differs from an empty string; for the recipient lists the "<nil>" entry
// plays that part.
struct LinkCase {
    const char* name;
    QString link;
    QStringList to;
    QStringList cc;
    std::optional<QString> subject;
    std::optional<QString> body;
    // 1 only when the link says bodyformat=html in exactly that case; 0 otherwise, also when the
    // link has no body.
    quint64 format;
    std::optional<QString> returnUrl;
};

TEST(MailLinkParser, ReadsTheLinksFields) {
    const QStringList nil{u"<nil>"_s};
    const LinkCase cases[] = {
        {"no query, no @: nothing", u"tvnmail:nobody"_s, nil, nil, {}, {}, 0, {}},
        {"address part alone (mailto)",
         u"mailto:ann%40example.org"_s,
         {u"ann@example.org"_s},
         nil,
         {},
         {},
         0,
         {}},
        {"address part and subject",
         u"tvnmail://ann@example.org?subject=Hi%20there"_s,
         {u"ann@example.org"_s},
         nil,
         u"Hi there"_s,
         {},
         0,
         {}},
        {"a later to pair replaces the address part",
         u"tvnmail:ann@example.org?to=bob@example.org"_s,
         {u"bob@example.org"_s},
         nil,
         {},
         {},
         0,
         {}},
        {"recipient only when to is absent",
         u"tvnmail:?recipient=carl@example.org&cc=dan@example.org,eve@example.org"_s,
         {u"carl@example.org"_s},
         {u"dan@example.org"_s, u"eve@example.org"_s},
         {},
         {},
         0,
         {}},
        {"keys in any case; HTML only for exactly html",
         u"tvnmail:?SUBJECT=s&Body=b&BodyFormat=HTML"_s,
         nil,
         nil,
         u"s"_s,
         u"b"_s,
         0,
         {}},
        {"html body",
         u"tvnmail:?body=%3Cb%3Ex%3C%2Fb%3E&bodyformat=html"_s,
         nil,
         nil,
         {},
         u"<b>x</b>"_s,
         1,
         {}},
        {"unencoded return URL loses its //",
         u"tvnmail:?returnurl=app://back"_s,
         nil,
         nil,
         {},
         {},
         0,
         u"app:back"_s},
        {"encoded return URL survives",
         u"tvnmail:?returnurl=app%3A%2F%2Fback"_s,
         nil,
         nil,
         {},
         {},
         0,
         u"app://back"_s},
        {"a pair with a second = is dropped",
         u"tvnmail:?subject=a=b&body=kept"_s,
         nil,
         nil,
         {},
         u"kept"_s,
         0,
         {}},
        {"line breaks in the subject cannot add header lines",
         u"tvnmail:?subject=Hello%0D%0ABcc:%20spy@evil.example"_s,
         nil,
         nil,
         u"Hello  Bcc: spy@evil.example"_s,
         {},
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = fnd::Url::fromString(c.link);
        ASSERT_TRUE(url);
        auto parser = TvnMailUrlParser::parserWithUrl(*url);
        // A link that yields no fields, such as "tvnmail:nobody", must still give a parser; only
        // its fields are absent.
        ASSERT_TRUE(parser);
        EXPECT_EQ(addresses(parser->toRecipients()), c.to);
        EXPECT_EQ(addresses(parser->ccRecipients()), c.cc);
        EXPECT_EQ(parser->subject(), c.subject);
        EXPECT_EQ(parser->body(), c.body);
        EXPECT_EQ(parser->bodyFormat(), c.format);
        EXPECT_EQ(parser->returnUrl() ? std::optional<QString>(parser->returnUrl()->absoluteString())
                                      : std::nullopt,
                  c.returnUrl);
    }
}

// The to value decodes to an address, CR LF, a "Bcc:" text and a final LF. Both the address and
// the display name are checked, but not how many recipients result.
TEST(MailLinkParser, AddressListsLoseTheirLineBreaks) {
    auto parser = TvnMailUrlParser::parserWithUrl(
        *fnd::Url::fromString(u"tvnmail:?to=ann@example.org%0D%0ABcc:%20spy@evil.example%0A&cc=%0D%0A"_s));
    ASSERT_TRUE(parser);
    ASSERT_TRUE(parser->toRecipients());
    for (const auto& recipient : *parser->toRecipients()) {
        EXPECT_FALSE(recipient.emailAddress().contains(u'\n') || recipient.emailAddress().contains(u'\r'));
        EXPECT_FALSE(recipient.displayName().contains(u'\n') || recipient.displayName().contains(u'\r'));
    }
    // The cc value is nothing but CR LF. Since the key was given, the result is a set that is
    // present and empty, not an absent one.
    EXPECT_TRUE(parser->ccRecipients() && parser->ccRecipients()->isEmpty());
}

// The link is a well-formed URL with a usable to pair, so the scheme alone is the ground for
// refusal.
TEST(MailLinkParser, RefusesOtherSchemes) {
    auto parser = TvnMailUrlParser::parserWithUrl(*fnd::Url::fromString(u"https://example.org/?to=a@b.c"_s));
    ASSERT_FALSE(parser);
    EXPECT_EQ(parser.error().domain(), u"com.tovrin.mail.tvnurlhandlerexception"_s);
}

using MailLinkMessage = shell_fixture::ShellFixture;

// The message carries the recipients, the subject and the body with the account's signature: after
// "\n" in plain text, as an escaped HTML block in HTML; a link without a body gets no body item.
TEST_F(MailLinkMessage, BuildsTheMessageWithTheSignature) {
    const auto account = makeAccount();
    const auto context = stack_->managedObjectContext();
    // Uses EXPECT_TRUE because the lambda returns the message, and gtest's ASSERT macros work only
    // in functions that return void.
    const auto build = [&](const QString& link) {
        auto parser = TvnMailUrlParser::parserWithUrl(*fnd::Url::fromString(link));
        EXPECT_TRUE(parser);
        return parser->messageItemForExchangeAccount(account, context);
    };

    const auto plain = build(u"tvnmail:ann@example.org?cc=bob@example.org&subject=Plan&body=See%20you"_s);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->toRecipients().size(), 1u);
    EXPECT_EQ(plain->toRecipients().front()->emailAddress(), u"ann@example.org"_s);
    ASSERT_EQ(plain->ccRecipients().size(), 1u);
    EXPECT_TRUE(plain->bccRecipients().empty());
    EXPECT_EQ(plain->subject(), u"Plan"_s);
    ASSERT_TRUE(plain->itemBody());
    EXPECT_EQ(plain->itemBody()->body(), u"See you\nJane <Doe>"_s);
    EXPECT_EQ(plain->itemBody()->bodyTypeValue(), BodyTypePlainText);
    // The preview is already filled when the message is built, before the context is saved.
    EXPECT_FALSE(plain->bodyPreview().isEmpty());

    const auto html = build(u"tvnmail:?body=%3Cp%3EHi%3C%2Fp%3E&bodyformat=html"_s);
    ASSERT_TRUE(html->itemBody());
    // The link's own markup stays as it is, while the signature's angle brackets are escaped, so
    // "<Doe>" shows as text and isn't read as a tag.
    EXPECT_EQ(html->itemBody()->body(), u"<p>Hi</p><div class=\"signature\">Jane &lt;Doe&gt;</div>"_s);
    EXPECT_EQ(html->itemBody()->bodyTypeValue(), BodyTypeHtml);

    const auto bare = build(u"tvnmail:?subject=Only"_s);
    // The account has a signature here too, but it doesn't bring about a body by itself.
    EXPECT_FALSE(bare->itemBody());
    EXPECT_TRUE(bare->toRecipients().empty());
    // One save at the end covers the messages built in this context, including the one with
    // neither body nor recipients.
    EXPECT_TRUE(context->save().ok());
}

} // namespace mail_link_parser_test
