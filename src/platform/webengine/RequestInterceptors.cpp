/*
 * Decides whether a web view request may go out, by asking a list of small rules and combining
 * their verdicts. The rules are either plain functions over the request's facts or lambdas that
 * hold a callback and call it while judging, so a changed folder, origin set or consent counts
 * from the next request on. A rule's Allow is provisional, because a Block from another rule
 * overrides it, and a request on which all rules are silent is refused. Origins are compared as
 * the text originOf builds.
 */
#include "platform/webengine/RequestInterceptors.h"

#include <QtCore/QFileInfo>

namespace ui {

namespace RequestInterceptors {

QString applicationPageScheme() {
    return QStringLiteral("vesquor-page");
}
QString outsideDocumentScheme() {
    return QStringLiteral("vesquor-content");
}
QString messagePartScheme() {
    return QStringLiteral("cid");
}
QString attachmentPageScheme() {
    return QStringLiteral("vesquor-attachment");
}

QString originOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme + u"://" + url.host().toLower() + u':' +
           QString::number(url.port(scheme == u"https" ? 443 : 80));
}

WebRequestVerdict localContent(const WebRequestFacts& facts) {
    const QString scheme = facts.url.scheme().toLower();
    const bool mainFrame = facts.resource == WebResourceType::MainFrame;
    // Message parts are answered only to the page of their message (CIDProtocol).
    if (scheme == u"data" || scheme == u"about" || scheme == u"blob" || scheme == messagePartScheme())
        return WebRequestVerdict::Allow;
    // The application's pages and what they load; outside content only navigates to them.
    if (scheme == applicationPageScheme() && (mainFrame || facts.page == WebPageKind::Application))
        return WebRequestVerdict::Allow;
    // Outside documents and attachment pages are whole pages, never parts of another page.
    if ((scheme == outsideDocumentScheme() || scheme == attachmentPageScheme()) && mainFrame)
        return WebRequestVerdict::Allow;
    // HTTP(S) and file: addresses end here, so another rule has to allow them.
    return WebRequestVerdict::NoOpinion;
}

WebRequestInterceptor pageFolder(std::function<QString()> folder) {
    return [folder = std::move(folder)](const WebRequestFacts& facts) {
        if (facts.url.scheme().toLower() != u"file")
            return WebRequestVerdict::NoOpinion;
        // The canonical path resolves symbolic links and "..", so a link inside the folder that
        // points elsewhere is judged by its target. It is empty for a path that does not exist,
        // which makes a missing file or an unset folder a Block below.
        const QString base = QFileInfo(folder()).canonicalFilePath();
        const QString path = QFileInfo(facts.url.toLocalFile()).canonicalFilePath();
        // The slash keeps sibling folders apart: with the base "/a/mail", "/a/mail/x.png" passes
        // but "/a/mailbox/x.png" does not.
        if (base.isEmpty() || path.isEmpty() || (path != base && !path.startsWith(base + u'/')))
            return WebRequestVerdict::Block;
        return WebRequestVerdict::Allow;
    };
}

WebRequestInterceptor allowedOrigins(std::function<QSet<QString>()> origins) {
    return [origins = std::move(origins)](const WebRequestFacts& facts) {
        // The scheme is tested first, so the callback runs just for HTTPS requests; an HTTP
        // address is not allowed here even if its origin is in the set.
        if (facts.url.scheme().toLower() == u"https" && origins().contains(originOf(facts.url)))
            return WebRequestVerdict::Allow;
        return WebRequestVerdict::NoOpinion;
    };
}

WebRequestInterceptor remoteContentOnConsent(std::function<bool()> consented) {
    return [consented = std::move(consented)](const WebRequestFacts& facts) {
        const QString scheme = facts.url.scheme().toLower();
        if (facts.page != WebPageKind::Outside || (scheme != u"http" && scheme != u"https"))
            return WebRequestVerdict::NoOpinion;
        switch (facts.resource) {
        case WebResourceType::Image:
        case WebResourceType::Stylesheet:
        case WebResourceType::Font:
        case WebResourceType::Media:
            // Without consent the chain's default (blocked) holds.
            return consented() ? WebRequestVerdict::Allow : WebRequestVerdict::NoOpinion;
        default:
            return WebRequestVerdict::NoOpinion;
        }
    };
}

WebRequestVerdict refuseFormSubmits(const WebRequestFacts& facts) {
    return facts.navigation == WebRequestNavigation::FormSubmitted ? WebRequestVerdict::Block
                                                                   : WebRequestVerdict::NoOpinion;
}

// Use this in place of refuseFormSubmits, not beside it: in one chain the other's Block would undo
// the exception made here.
WebRequestInterceptor formSubmitsOnlyTo(std::function<QSet<QString>()> origins) {
    return [origins = std::move(origins)](const WebRequestFacts& facts) {
        if (facts.navigation != WebRequestNavigation::FormSubmitted)
            return WebRequestVerdict::NoOpinion;
        if (facts.resource == WebResourceType::MainFrame && facts.page == WebPageKind::Outside &&
            facts.url.scheme().toLower() == u"https" && origins().contains(originOf(facts.url)))
            return WebRequestVerdict::NoOpinion;
        return WebRequestVerdict::Block;
    };
}

WebRequestVerdict refuseOutsideActiveContent(const WebRequestFacts& facts) {
    if (facts.page != WebPageKind::Outside)
        return WebRequestVerdict::NoOpinion;
    switch (facts.resource) {
    case WebResourceType::Script:
    case WebResourceType::SubFrame:
    case WebResourceType::Object:
    case WebResourceType::Worker:
    case WebResourceType::Xhr:
    case WebResourceType::Ping:
        // Block is needed here, as silence would let another rule's Allow stand: localContent
        // allows a data: script, for example, and this verdict overrides it.
        return WebRequestVerdict::Block;
    default:
        return WebRequestVerdict::NoOpinion;
    }
}

} // namespace RequestInterceptors

// An Allow does not end the loop, since a later rule may still block, so the order in which rules
// were added does not change the result. The first Block does end it, and the rules after it are
// not asked. An empty chain refuses everything.
bool RequestInterceptorChain::allows(const WebRequestFacts& facts) const {
    bool allowed = false;
    for (const WebRequestInterceptor& interceptor : interceptors_) {
        switch (interceptor(facts)) {
        case WebRequestVerdict::Block:
            return false;
        case WebRequestVerdict::Allow:
            allowed = true;
            break;
        case WebRequestVerdict::NoOpinion:
            break;
        }
    }
    return allowed;
}

} // namespace ui
