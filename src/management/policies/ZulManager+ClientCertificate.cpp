// ZulManager(ClientCertificate): the process-wide cache of the client identity chosen by the
// certificate label.
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

// The lock of the ZulManager class: one fetch at a time.
std::mutex gZulManagerClassLock;
// gZulClientCertificateLock: reads and writes of the cached identity.
std::mutex gZulClientCertificateLock;
std::shared_ptr<const sec::Identity> gZulClientCertificate;

std::shared_ptr<const sec::Identity> cachedIdentity() {
    std::lock_guard lock(gZulClientCertificateLock);
    return gZulClientCertificate;
}

// The number at the start of `text`, read as a single-precision number; 0 when there is none.
float leadingFloat(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return 0.0F;
    bool ok = false;
    const float value = QLocale::c().toFloat(match.captured(0).trimmed(), &ok);
    return ok ? value : 0.0F;
}

} // namespace

std::shared_ptr<const sec::Identity>
ZulManager::zulClientCertificateWithFetchFromSource(int source, bool* didFlipToTekuHome, fnd::Error* error) {
    if (source == mgmt::ZulClientCertificateSourceCache) {
        if (didFlipToTekuHome)
            *didFlipToTekuHome = false;
        if (error)
            *error = fnd::Error();
        return cachedIdentity();
    }
    if (source == mgmt::ZulClientCertificateSourceNetwork)
        destroyZulClientCertificate();

    bool flipped = false;
    fnd::Error fetchError;
    if (!cachedIdentity()) {
        std::lock_guard classLock(gZulManagerClassLock);
        if (!cachedIdentity()) {
            const QString label = certificateLabel();
            auto identity = GetClientCertificateForLabel(
                label, source == mgmt::ZulClientCertificateSourceNetwork, &flipped, &fetchError);
            if (!identity && !flipped)
                TVN_LOG(TVNLOG_DETAIL,
                        u"Client certificate was not returned, and we did not flip - this is a terminal "
                        u"condition if client certificates are in use - ignore otherwise");
            if (identity) {
                TVN_LOG(TVNLOG_INFO, u"Successfully retrieved client certificate");
                std::lock_guard lock(gZulClientCertificateLock);
                gZulClientCertificate = identity;
            }
        }
    }
    if (didFlipToTekuHome)
        *didFlipToTekuHome = flipped;
    if (error)
        *error = fetchError;
    return cachedIdentity();
}

bool ZulManager::shouldRefetchCertForStatusLine(const QString& statusLine) {
    const QStringList parts =
        statusLine.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    const float code = leadingFloat(parts.at(1));
    for (const float refused : {403.13F, 403.16F, 403.17F, 403.0F}) {
        if (std::fabs(code - refused) < FLT_EPSILON)
            return true;
    }
    return false;
}

void ZulManager::destroyZulClientCertificate() {
    std::lock_guard classLock(gZulManagerClassLock);
    std::lock_guard lock(gZulClientCertificateLock);
    gZulClientCertificate.reset();
}
