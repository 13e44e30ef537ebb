/*
 * Answers whether the desktop can open a URL, and opens it, as a pair of handlers that install()
 * registers. Both handlers pass the URL through handedScheme first, so a refused scheme starts no
 * process. openUrl does not ask canOpenUrl.
 */
#include "app/shell/XdgUrlOpener.h"

#include "logging/TvnLog.h"
#include "platform/foundation/UrlOpener.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// The lower-case scheme when it may be handed on; "" otherwise.
QString handedScheme(const fnd::Url& url) {
    // Matched against the lower-cased scheme: "HTTPS" passes as "https", while "1abc" fails
    // because a letter must come first.
    static const QRegularExpression plain(u"^[a-z][a-z0-9+.-]*$"_s);
    const QString scheme = url.scheme().value_or(QString()).toLower();
    if (scheme.isEmpty() || scheme == u"file" || !plain.match(scheme).hasMatch())
        return {};
    return scheme;
}

} // namespace

bool XdgUrlOpener::canOpenUrl(const fnd::Url& url) {
    const QString scheme = handedScheme(url);
    if (scheme.isEmpty())
        return false;
    QProcess query;
    query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"x-scheme-handler/"_s + scheme});
    // This blocks the caller for up to 5 seconds, plus up to 1 more after the kill. A program that
    // cannot be started also ends here, as false.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // The printed name decides: a clean exit with blank output means no application is set for the
    // scheme.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty();
}

bool XdgUrlOpener::openUrl(const fnd::Url& url) {
    if (handedScheme(url).isEmpty()) {
        TVN_LOG(TVNLOG_WARNING, u"A URL of the scheme %@ is not handed to another application",
                url.scheme().value_or(QString()));
        return false;
    }
    const QUrl qurl(url.absoluteString(), QUrl::StrictMode);
    if (!qurl.isValid())
        return false;
    // QDesktopServices needs a QGuiApplication; without one, or when it declines, xdg-open is
    // started. True from startDetached says that the process started, not that the URL was opened.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(qurl))
        return true;
    return QProcess::startDetached(u"xdg-open"_s, {url.absoluteString()});
}

void XdgUrlOpener::install() {
    fnd::UrlOpener::setHandlers(&XdgUrlOpener::canOpenUrl, &XdgUrlOpener::openUrl);
}
