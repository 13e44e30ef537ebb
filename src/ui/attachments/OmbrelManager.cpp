/*
 * Sends a request for file links to another application and turns its answer into links for the
 * asking screen. A successful request puts its manager into one shared slot, which keeps it alive
 * while it waits; an incoming URL is routed to whichever manager sits there. The answer then
 * passes the nonce check, the Base64 and JSON decoding and the link filter in that order, and the
 * delegate hears only of a list that survives them all. The helpers at the end turn links into
 * HTML and touch none of this state.
 */
#include "ui/attachments/OmbrelManager.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/ViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "util/StringUrlEncodeDecode.h"
#include "util/URLUtils.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The slot is created on first use and holds one manager, so a newer request displaces an older
// one.
std::shared_ptr<OmbrelManager>& activeSlot() {
    static std::shared_ptr<OmbrelManager> active;
    return active;
}

// A share link the HTML may carry: an https URL with a host.
std::optional<fnd::Url> shareLink(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const auto url = fnd::Url::fromString(value.toString());
    // A missing scheme or host is read as empty and so refused. The scheme is compared without
    // regard to case, so HTTPS passes as well.
    if (!url || url->scheme().value_or(QString()).compare(u"https"_s, Qt::CaseInsensitive) != 0 ||
        url->host().value_or(QString()).isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

// The nonce is fixed for the manager's lifetime. It is kept in upper case and later compared
// case-sensitively, so the answer must repeat it exactly.
OmbrelManager::OmbrelManager(std::weak_ptr<OmbrelManagerProtocol> delegate)
    : nonce_(fnd::createUuidString().toUpper())
    , delegate_(std::move(delegate))
    , requestedAt_(fnd::Date::now()) {}

fnd::Url OmbrelManager::requestUrl() const {
    return *fnd::Url::fromString(u"tvn-qz://attachFiles?%1=%2"_s.arg(u"nonce"_s, nonce_));
}

// The manager must already be owned by a shared_ptr, or shared_from_this throws. When the URL
// cannot be opened the slot is left alone, so an earlier request goes on waiting.
bool OmbrelManager::flipToOmbrel() {
    if (!fnd::UrlOpener::openUrl(requestUrl()))
        return false;
    requestedAt_ = fnd::Date::now();
    setActiveInstance(shared_from_this());
    return true;
}

bool OmbrelManager::isOldOmbrelAppVersionPresent() {
    return fnd::UrlOpener::canOpenUrl(*fnd::Url::fromString(u"ombrel:"_s));
}

std::shared_ptr<OmbrelManager> OmbrelManager::activeInstance() {
    return activeSlot();
}

void OmbrelManager::setActiveInstance(std::shared_ptr<OmbrelManager> manager) {
    activeSlot() = std::move(manager);
}

// True means only that a request was waiting; the URL may still have been refused by it.
bool OmbrelManager::invokeActiveInstanceForUrl(const fnd::Url& url) {
    const auto active = activeInstance();
    if (!active)
        return false;
    active->invokeOmbrelDelegateForURL(url);
    return true;
}

std::optional<QByteArray>
OmbrelManager::decodeURLWithQueryParameterDictionary(const QMap<QString, QString>& query) {
    const auto value = query.find(u"ombreldata"_s);
    if (value == query.end())
        return std::nullopt;
    const auto decoded = StringUrlEncodeDecode::urlDecode(*value);
    if (!decoded || decoded->isEmpty())
        return std::nullopt;
    static const QRegularExpression alphabet(u"^[A-Za-z0-9+/]*={0,2}$"_s);
    // Padding is required: "e30=" has four characters and decodes to "{}", while "e30" is refused
    // because 3 % 4 is not 0. Text that passes is plain ASCII, so toLatin1 below loses nothing.
    if (decoded->size() % 4 != 0 || !alphabet.match(*decoded).hasMatch())
        return std::nullopt;
    auto bytes = QByteArray::fromBase64Encoding(decoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::vector<OmbrelLink> OmbrelManager::ombrelLinksFromJsonDictionary(const QJsonObject& document) {
    std::vector<OmbrelLink> links;
    // Input of the wrong shape needs no checks of its own: toArray gives an empty array for a
    // missing or non-array value, and toObject an empty object, which then fails for want of a
    // link.
    for (const QJsonValue& element : document.value(u"links"_s).toArray()) {
        const QJsonObject link = element.toObject();
        const auto url = shareLink(link.value(u"qzlink"_s));
        if (!url) {
            TVN_LOG(TVNLOG_INFO, u"Ombrel link is missing");
            continue;
        }
        // Names that are not strings are skipped one by one; the link is dropped only when no name
        // is left.
        QStringList names;
        for (const QJsonValue& name : link.value(u"displaynames"_s).toArray())
            if (name.isString())
                names << name.toString();
        if (names.isEmpty()) {
            TVN_LOG(TVNLOG_INFO, u"Display names for files not returned by Ombrel");
            continue;
        }
        links.push_back({*url, names});
    }
    return links;
}

void OmbrelManager::invokeOmbrelDelegateForURL(const fnd::Url& url) {
    // Keep this manager while it works: the active instance may be cleared below.
    const auto self = shared_from_this();
    const auto query = URLUtils::queryParameterDictionary(url);
    if (query.value(u"nonce"_s) != nonce_) {
        // Not the answer to this request: the wait goes on, unless the request has timed out.
        TVN_LOG(TVNLOG_INFO, u"Response Nonce from Ombrel doesn't match the request nonce");
        // The interval to a past date is negative, hence the minus sign: a request made 601
        // seconds ago gives 601 > 600 and is dropped. The age is looked at only when a wrong nonce
        // arrives; no timer runs.
        if (activeInstance() == self && -requestedAt_.timeIntervalSinceNow() > kRequestTimeout)
            setActiveInstance(nullptr);
        return;
    }
    // The wait ends before the data is examined, so a matching answer with unusable data uses up
    // the request too. The comparison keeps a different manager in the slot from being cleared.
    if (activeInstance() == self)
        setActiveInstance(nullptr);
    const auto data = decodeURLWithQueryParameterDictionary(query);
    if (!data) {
        TVN_LOG(TVNLOG_INFO, u"Ombrel returned null ombreldata");
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        TVN_LOG(TVNLOG_INFO, u"Ombrel jsonDictionary is nil after parsing");
        return;
    }
    const auto links = ombrelLinksFromJsonDictionary(document.object());
    if (links.empty()) {
        TVN_LOG(TVNLOG_INFO, u"Received empty list of Ombrel links");
        return;
    }
    if (const auto delegate = delegate_.lock())
        delegate->didReceiveOmbrelLinks(links);
}

void OmbrelManager::onAttachFromOmbrelAppSelectedWithDelegate(ui::ViewController& screen,
                                                              std::weak_ptr<OmbrelManagerProtocol> delegate) {
    auto manager = std::make_shared<OmbrelManager>(std::move(delegate));
    if (manager->flipToOmbrel())
        return;
    // The request could not be opened. If something still answers the "ombrel:" scheme, an older
    // version is installed; otherwise the application counts as missing.
    const auto alert = isOldOmbrelAppVersionPresent()
                           ? AlertControllerUtils::alertControllerForOldOmbrelAppInstalledError()
                           : AlertControllerUtils::alertControllerForOmbrelNotInstalledError();
    if (!alert)
        return;
    logUserAlert(alert->title(), alert->message());
    screen.presentViewController(alert, true);
}

namespace OmbrelHelper {

// A single arg call fills both %1 places, so percent sequences inside a link, such as %20, are not
// taken for placeholders. The names are joined first and escaped as one text.
QString htmlStringFromAttachmentLinksReturnedByOmbrelApp(const std::vector<OmbrelLink>& links) {
    QString html;
    for (const auto& link : links) {
        const QString url = fnd::htmlEscaped(link.url.absoluteString());
        html += u"<a href=\"%1\">%1</a> "_s.arg(url);
        html += u"[ %1 ]"_s.arg(fnd::htmlEscaped(link.displayNamesOfFilesInLink.join(u", "_s)));
        html += u"<br>"_s;
    }
    return html;
}

QString htmlStringFromAttachmentLinks(const QStringList& links) {
    QString html;
    for (const QString& link : links)
        html += u"<div dir=\"auto\"><br><a href=\"%1\">%1</a></div>"_s.arg(fnd::htmlEscaped(link));
    return html;
}

} // namespace OmbrelHelper
