#include "diagnostics/engine/DiagnosticsServicesInstaller.h"

#include "diagnostics/engine/EASPolicies.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "net/http/HQHTTPRequest.h"

namespace {

class DiagnosticsManagementProvider : public HQManagementProvider {
public:
    bool isAppManaged() override { return ZulManager::isAppManaged(); }

    std::shared_ptr<net::ClientIdentity>
    clientCertificateWithFetchFromSource(int source, bool* didFlipToHome,
                                         std::optional<fnd::Error>* error) override {
        fnd::Error failure(QString(), 0);
        const auto identity =
            ZulManager::zulClientCertificateWithFetchFromSource(source, didFlipToHome, &failure);
        if (!failure.domain().isEmpty() && error)
            *error = failure;
        if (!identity)
            return nullptr;
        auto converted = net::ClientIdentity::fromPkcs12(identity->pkcs12(), identity->passphrase());
        if (!converted.ok()) {
            TVN_LOG(TVNLOG_ERROR, u"The management library's client certificate could not be used: %@",
                    converted.error());
            if (error)
                *error = converted.error();
            return nullptr;
        }
        return converted.value();
    }

    bool shouldRefetchCertForStatusLine(const QString& statusLine) override {
        return ZulManager::shouldRefetchCertForStatusLine(statusLine);
    }

    void setClientCertAuth() override { ClientCertDetect::setClientCertAuth(); }
};

} // namespace

void DiagnosticsServicesInstaller::install() {
    if (std::dynamic_pointer_cast<DiagnosticsManagementProvider>(HQHTTPRequest::managementProvider()))
        return;
    HQHTTPRequest::setManagementProvider(std::make_shared<DiagnosticsManagementProvider>());
}

void DiagnosticsServicesInstaller::uninstall() {
    HQHTTPRequest::setManagementProvider(nullptr);
}
