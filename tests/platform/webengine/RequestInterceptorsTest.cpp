/*
 * Puts web requests to the request interceptors and compares their verdicts with expected ones.
 * The first four tests ask interceptors one at a time through tables of rows, where allowing,
 * blocking and having no opinion are three distinct answers. The last test joins several into a
 * chain, which reduces their verdicts to a plain yes or no. Interceptors that depend on consent,
 * origins or a folder get them through a callback, so a test supplies these values without any
 * browser page. No state passes from one test to another.
 */
#include "platform/webengine/RequestInterceptors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace request_interceptors_test {

using namespace ui;
using namespace Qt::StringLiterals;
using R = WebResourceType;
using N = WebRequestNavigation;
using V = WebRequestVerdict;
using K = WebPageKind;

namespace {

// One row of a table. Rows are filled by position, so a change to the order of the fields changes
// the meaning of the tables below.
struct Case {
    // Borrowed, not owned: a literal, or the buffer of a std::string that must live until check
    // returns.
    const char* url;
    R resource;
    N navigation;
    K page;
    // NoOpinion is not a mild Block: it leaves the decision to the other interceptors of a chain.
    V expected;
};

// Asks the interceptor about each row in turn. A mismatch does not stop the loop, so one run
// reports every wrong row, with its URL and the enum values as numbers.
void check(const WebRequestInterceptor& interceptor, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // QUrl lowercases the scheme and host while parsing, so "CID:" and "SIGN-IN.test" reach
        // the interceptor as "cid:" and "sign-in.test". It leaves ".." in a path as it is.
        const WebRequestFacts facts{QUrl(QString::fromUtf8(c.url)), c.resource, c.navigation, c.page};
        EXPECT_EQ(interceptor(facts), c.expected)
            << c.url << " resource " << int(c.resource) << " navigation " << int(c.navigation) << " page "
            << int(c.page);
    }
}

} // namespace

// The verdict depends on how a URL is used as well as on its scheme: the same attachment address
// is allowed as a main frame and gets no opinion as a subframe, and the same editor script is
// allowed for an application page only.
TEST(RequestInterceptors, LocalContentAllowsOnlyTheLayersOwnSchemesWhereTheyBelong) {
    check(RequestInterceptors::localContent,
          {{"data:image/png;base64,AA==", R::Image, N::Other, K::Outside, V::Allow},
           {"about:blank", R::MainFrame, N::Other, K::Outside, V::Allow},
           {"cid:part1@example.com", R::Image, N::Other, K::Outside, V::Allow},
           {"CID:part1@example.com", R::Image, N::Other, K::Outside, V::Allow},
           {"vesquor-content://m1/body.html", R::MainFrame, N::Other, K::Outside, V::Allow},
           {"vesquor-attachment://local/a.html", R::MainFrame, N::Other, K::Outside, V::Allow},
           {"vesquor-page://app/page.html", R::MainFrame, N::Other, K::Application, V::Allow},
           {"vesquor-page://app/editor.js", R::Script, N::Other, K::Application, V::Allow},
           // Outside content does not reach into the application's pages or other documents.
           {"vesquor-page://app/editor.js", R::Script, N::Other, K::Outside, V::NoOpinion},
           {"vesquor-page://app/content.html", R::Image, N::Other, K::Outside, V::NoOpinion},
           {"vesquor-content://m2/body.html", R::Image, N::Other, K::Outside, V::NoOpinion},
           {"vesquor-attachment://local/a.html", R::SubFrame, N::Other, K::Outside, V::NoOpinion},
           {"https://example.com/a.png", R::Image, N::Other, K::Application, V::NoOpinion},
           {"file:///etc/passwd", R::Image, N::Other, K::Application, V::NoOpinion}});
}

TEST(RequestInterceptors, RemoteContentWaitsForConsentAndNeverCoversActiveContent) {
    bool consented = false;
    // Built once, before consent, and kept for both tables. The callback captures the flag by
    // reference, so the flag has to outlive the interceptor.
    const WebRequestInterceptor interceptor =
        RequestInterceptors::remoteContentOnConsent([&] { return consented; });
    const std::vector<Case> before{
        {"http://127.0.0.1:8080/a.png", R::Image, N::Other, K::Outside, V::NoOpinion},
        {"https://example.com/a.css", R::Stylesheet, N::Other, K::Outside, V::NoOpinion},
    };
    check(interceptor, before);
    // The interceptor is not rebuilt here. Had it read the flag only when it was made, the first
    // two rows below would still get no opinion.
    consented = true;
    check(interceptor, {{"http://127.0.0.1:8080/a.png", R::Image, N::Other, K::Outside, V::Allow},
                        {"https://example.com/a.css", R::Stylesheet, N::Other, K::Outside, V::Allow},
                        {"https://example.com/f.woff", R::Font, N::Other, K::Outside, V::Allow},
                        {"https://example.com/v.mp4", R::Media, N::Other, K::Outside, V::Allow},
                        {"https://example.com/a.js", R::Script, N::Other, K::Outside, V::NoOpinion},
                        {"https://example.com/f.html", R::SubFrame, N::Other, K::Outside, V::NoOpinion},
                        {"https://example.com/x", R::Xhr, N::Other, K::Outside, V::NoOpinion},
                        {"https://example.com/", R::MainFrame, N::Link, K::Outside, V::NoOpinion},
                        {"ftp://example.com/a.png", R::Image, N::Other, K::Outside, V::NoOpinion},
                        {"http://127.0.0.1:8080/a.png", R::Image, N::Other, K::Application, V::NoOpinion}});
}

// Covers two rules for forms and one for active content. The form rule with an origin set answers
// a permitted post with NoOpinion, not Allow, so in a chain another interceptor still has to allow
// the request.
TEST(RequestInterceptors, FormsAndActiveContentAreRefused) {
    check(RequestInterceptors::refuseFormSubmits,
          {{"https://example.com/post", R::MainFrame, N::FormSubmitted, K::Outside, V::Block},
           {"https://example.com/post", R::MainFrame, N::FormSubmitted, K::Application, V::Block},
           {"https://example.com/post", R::SubFrame, N::FormSubmitted, K::Outside, V::Block},
           {"https://example.com/", R::MainFrame, N::Link, K::Outside, V::NoOpinion},
           {"https://example.com/", R::MainFrame, N::Reload, K::Application, V::NoOpinion}});
    // A service's sign-in form may post, as the whole page, to the service's own origin only.
    check(RequestInterceptors::formSubmitsOnlyTo([] { return QSet<QString>{u"https://sign-in.test:443"_s}; }),
          {{"https://sign-in.test/oauth/authorize", R::MainFrame, N::FormSubmitted, K::Outside, V::NoOpinion},
           {"https://SIGN-IN.test:443/login", R::MainFrame, N::FormSubmitted, K::Outside, V::NoOpinion},
           {"https://sign-in.test:8443/login", R::MainFrame, N::FormSubmitted, K::Outside, V::Block},
           {"http://sign-in.test/login", R::MainFrame, N::FormSubmitted, K::Outside, V::Block},
           {"https://sign-in.test.evil.test/login", R::MainFrame, N::FormSubmitted, K::Outside, V::Block},
           {"https://sign-in.test/login", R::SubFrame, N::FormSubmitted, K::Outside, V::Block},
           {"https://sign-in.test/login", R::Xhr, N::FormSubmitted, K::Outside, V::Block},
           {"https://example.com/post", R::MainFrame, N::FormSubmitted, K::Outside, V::Block},
           {"https://sign-in.test/", R::MainFrame, N::Link, K::Outside, V::NoOpinion}});
    // With an empty set no form may post anywhere, while a redirect is still left to others
    // because it is not a form submit.
    check(RequestInterceptors::formSubmitsOnlyTo([] { return QSet<QString>{}; }),
          {{"https://example.com/post", R::MainFrame, N::FormSubmitted, K::Outside, V::Block},
           {"https://example.com/", R::MainFrame, N::Redirect, K::Outside, V::NoOpinion}});
    // A script in a data: URL is blocked like a remote one: being local does not exempt active
    // content of an outside page.
    check(RequestInterceptors::refuseOutsideActiveContent,
          {{"https://example.com/a.js", R::Script, N::Other, K::Outside, V::Block},
           {"data:text/javascript,alert(1)", R::Script, N::Other, K::Outside, V::Block},
           {"https://example.com/f.html", R::SubFrame, N::Other, K::Outside, V::Block},
           {"https://example.com/o.swf", R::Object, N::Other, K::Outside, V::Block},
           {"https://example.com/w.js", R::Worker, N::Other, K::Outside, V::Block},
           {"https://example.com/x", R::Xhr, N::Other, K::Outside, V::Block},
           {"https://example.com/p", R::Ping, N::Other, K::Outside, V::Block},
           {"https://example.com/a.png", R::Image, N::Other, K::Outside, V::NoOpinion},
           {"vesquor-page://app/editor.js", R::Script, N::Other, K::Application, V::NoOpinion}});
}

TEST(RequestInterceptors, OriginsAndFoldersAllowOnlyWhatWasGiven) {
    check(RequestInterceptors::allowedOrigins([] { return QSet<QString>{u"https://example.com:443"_s}; }),
          {{"https://example.com/a.png", R::Image, N::Other, K::Outside, V::Allow},
           {"https://EXAMPLE.com:443/", R::MainFrame, N::Link, K::Outside, V::Allow},
           {"https://example.com:8443/", R::MainFrame, N::Link, K::Outside, V::NoOpinion},
           {"http://example.com/", R::MainFrame, N::Link, K::Outside, V::NoOpinion},
           {"https://other.example/", R::Image, N::Other, K::Outside, V::NoOpinion}});

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"site"_s));
    // Both files really exist, though empty, so a Block below cannot come from a missing file.
    for (const QString& name : {u"site/in.gif"_s, u"outside.gif"_s}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString site = dir.filePath(u"site"_s);
    // Returns a std::string because a row holds only a pointer; the named results below keep the
    // characters alive during the check.
    const auto url = [&](const QString& name) {
        return QUrl::fromLocalFile(dir.filePath(name)).toString().toStdString();
    };
    // The third path begins with the site folder as text but leads out of it, so comparing
    // prefixes alone would wrongly accept it.
    const std::string in = url(u"site/in.gif"_s), out = url(u"outside.gif"_s),
                      climb = url(u"site/../outside.gif"_s);
    // A file outside the folder is blocked outright, whereas a URL that is not a file is left to
    // others.
    check(RequestInterceptors::pageFolder([&] { return site; }),
          {{in.c_str(), R::Image, N::Other, K::Outside, V::Allow},
           {out.c_str(), R::Image, N::Other, K::Outside, V::Block},
           {climb.c_str(), R::Image, N::Other, K::Outside, V::Block},
           {"https://example.com/", R::Image, N::Other, K::Outside, V::NoOpinion}});
    // The file allowed a moment ago is blocked once the folder is empty: no folder means no files,
    // not all files.
    check(RequestInterceptors::pageFolder([] { return QString(); }),
          {{in.c_str(), R::Image, N::Other, K::Outside, V::Block}});
}

TEST(RequestInterceptors, TheChainBlocksByDefaultAndWhenAnyInterceptorBlocks) {
    // Even a data: picture, which localContent would allow, is refused when nobody is there to
    // allow it.
    RequestInterceptorChain empty;
    EXPECT_FALSE(empty.allows({QUrl(u"data:,x"_s), R::Image, N::Other, K::Outside}));

    RequestInterceptorChain chain;
    // The refusing interceptors go in ahead of the allowing ones. Keep that order when adding
    // here, so that the refusals expected below do not hinge on how a chain ranks an earlier Allow
    // against a later Block.
    chain.add(RequestInterceptors::refuseFormSubmits);
    chain.add(RequestInterceptors::refuseOutsideActiveContent);
    chain.add(RequestInterceptors::localContent);
    chain.add(
        RequestInterceptors::allowedOrigins([] { return QSet<QString>{u"https://example.com:443"_s}; }));
    // Only localContent allows this one; its address is not among the allowed origins.
    EXPECT_TRUE(chain.allows({QUrl(u"cid:a@b"_s), R::Image, N::Other, K::Outside}));
    EXPECT_TRUE(chain.allows({QUrl(u"https://example.com/a.png"_s), R::Image, N::Other, K::Outside}));
    // Allowed by an origin, still refused as a script or a form target of outside content.
    EXPECT_FALSE(chain.allows({QUrl(u"https://example.com/a.js"_s), R::Script, N::Other, K::Outside}));
    EXPECT_FALSE(
        chain.allows({QUrl(u"https://example.com/f"_s), R::MainFrame, N::FormSubmitted, K::Outside}));
    // The same script as above, now for an application page: the active content rule has no
    // opinion, so the origin's Allow decides.
    EXPECT_TRUE(chain.allows({QUrl(u"https://example.com/a.js"_s), R::Script, N::Other, K::Application}));
    // No interceptor has an opinion: blocked.
    EXPECT_FALSE(chain.allows({QUrl(u"http://127.0.0.1:9/a.png"_s), R::Image, N::Other, K::Outside}));
}

} // namespace request_interceptors_test
