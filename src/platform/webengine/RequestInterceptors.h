// The request rules of the Chromium web view, as small interceptors that each decide one thing, and
// the one place that composes them (RequestInterceptorChain). Each interceptor sees a request's
// facts (address, resource type, navigation type, kind of page) and allows it, blocks it or has no
// opinion; the chain blocks a request when any interceptor blocks it, lets it through when at least
// one allows it, and blocks it otherwise: nothing leaves by default.
//
// The interceptors:
// - localContent: data:, about:, blob: and message parts (cid:) are allowed; the application's
//   pages as a page and inside application pages; outside documents and attachment pages only as
//   a whole page.
// - pageFolder: file: only inside the folder of the page's own file.
// - allowedOrigins: HTTPS origins the view's owner allowed (the privacy policy's server, say).
// - remoteContentOnConsent: in outside content, remote pictures, style sheets, fonts and media over
//   HTTP(S) once the user agreed to remote content for the shown message or its sender; never
//   before, and never scripts, frames or requests made by scripts.
// - refuseFormSubmits: a form submitted from any page is blocked.
// - formSubmitsOnlyTo: as refuseFormSubmits, except a form of a service's own page submitted as the
//   whole page to one of the HTTPS origins given (a sign-in form), on which it has no opinion.
// - refuseOutsideActiveContent: in outside content, scripts, frames, objects, workers and
//   script-made requests (XHR, fetch, pings, beacons) are blocked, whatever else allows them.
// A main-frame navigation reaches the chain only after the link rules (the view's delegate) took it.
//
// Main thread only (the engine asks on the UI thread).
#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>
#include <vector>

namespace ui {

// Which kind of page made a request: the application's own pages run their scripts; outside
// content (mail bodies, quoted mail, event notes, invitation text, files, HTML strings) does not.
enum class WebPageKind { Application, Outside };

enum class WebResourceType {
    MainFrame,
    SubFrame,
    Stylesheet,
    Script,
    Image,
    Font,
    Media,
    Object,
    Worker,
    Xhr,
    Ping,
    Favicon,
    Other,
};

enum class WebRequestNavigation { Link, Typed, FormSubmitted, BackForward, Reload, Redirect, Other };

struct WebRequestFacts {
    QUrl url;
    WebResourceType resource = WebResourceType::Other;
    WebRequestNavigation navigation = WebRequestNavigation::Other;
    WebPageKind page = WebPageKind::Outside;
};

enum class WebRequestVerdict { NoOpinion, Allow, Block };

using WebRequestInterceptor = std::function<WebRequestVerdict(const WebRequestFacts&)>;

namespace RequestInterceptors {

// The schemes the layer serves itself.
QString applicationPageScheme(); // the application's in-memory pages ("vesquor-page")
QString outsideDocumentScheme(); // one-shot outside documents ("vesquor-content")
QString messagePartScheme();     // parts of the shown message ("cid")
QString attachmentPageScheme();  // HTML attachments from the attachment folder ("vesquor-attachment")

WebRequestVerdict localContent(const WebRequestFacts& facts);
// `folder` is read on each request (the page's folder changes with the page); empty: no files.
WebRequestInterceptor pageFolder(std::function<QString()> folder);
// "scheme://host:port" origins, read on each request.
WebRequestInterceptor allowedOrigins(std::function<QSet<QString>()> origins);
WebRequestInterceptor remoteContentOnConsent(std::function<bool()> consented);
WebRequestVerdict refuseFormSubmits(const WebRequestFacts& facts);
// "scheme://host:port" origins, read on each request.
WebRequestInterceptor formSubmitsOnlyTo(std::function<QSet<QString>()> origins);
WebRequestVerdict refuseOutsideActiveContent(const WebRequestFacts& facts);

// "scheme://host:port" of an address (the default port filled in).
QString originOf(const QUrl& url);

} // namespace RequestInterceptors

class RequestInterceptorChain {
public:
    void add(WebRequestInterceptor interceptor) { interceptors_.push_back(std::move(interceptor)); }
    // Block when any blocks, allow when one allows, else block.
    bool allows(const WebRequestFacts& facts) const;

private:
    std::vector<WebRequestInterceptor> interceptors_;
};

} // namespace ui
