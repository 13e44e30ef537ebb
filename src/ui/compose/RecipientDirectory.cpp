/*
 * Searches the company directory and looks up recipients' certificates through the account
 * controller, and filters a reply's certificates down to those usable for encryption. Both lookups
 * take the same path: start an asynchronous controller request, turn its reply into plain values
 * inside the reply callback, then queue the caller's callback on the main queue. The filter keeps
 * no state and works in two passes. It first parses every certificate of the reply, then judges
 * each one with all the parsed ones at hand as chain helpers.
 */
#include "ui/compose/RecipientDirectory.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
#include "activesync/commands/SearchResponse.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Dispatch.h"
#include "smime/CertificateWrapper.h"
#include "smime/OpenSslHandles.h"
#include "smime/SMIMECertsHandler.h"

#include <openssl/x509.h>

using namespace Qt::StringLiterals;

namespace {

// Holds a plain reference, so the controller must outlive this object. The reply callbacks capture
// their own copies and no `this`, so they can still run after the directory object is gone.
class AccountControllerDirectory : public RecipientDirectory {
public:
    explicit AccountControllerDirectory(ASController& controller)
        : controller_(controller) {}

    std::shared_ptr<AsyncOperationHandle> searchDirectory(const QString& accountId, const QString& text,
                                                          qint64 limit, SearchSuccess success,
                                                          Failure failure) override {
        fnd::Error error;
        auto handle = controller_.asyncSearchGalForAccountId(
            accountId, text, 0, limit, false,
            [success](const std::shared_ptr<AsyncOperationRequest>&,
                      const std::shared_ptr<GalResponse>& reply) {
                // Without a reply the answer keeps its zeros, which differ from the success value
                // 1, so the caller can tell it from a search that found nobody.
                SearchAnswer answer;
                if (reply) {
                    answer.status = reply->status();
                    answer.storeStatus = reply->storeStatus();
                    // Store results of another kind fail the cast and are skipped; the rest keep
                    // the server's order.
                    for (const auto& result : reply->storeResults())
                        if (const auto gal = std::dynamic_pointer_cast<GalSearchResult>(result))
                            answer.people.push_back({gal->displayName, gal->emailAddress, gal->alias});
                }
                fnd::DispatchQueue::main()->async([success, answer = std::move(answer)] { success(answer); });
            },
            [failure](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
                fnd::DispatchQueue::main()->async([failure, failed] { failure(failed); });
            },
            &error);
        if (!handle)
            TVN_LOG(TVNLOG_ERROR, u"The directory search could not start: %@", error.description());
        return handle;
    }

    std::shared_ptr<AsyncOperationHandle> lookUpCertificates(const QString& accountId,
                                                             const QString& emailAddress,
                                                             CertificatesSuccess success,
                                                             Failure failure) override {
        fnd::Error error;
        auto handle = controller_.asyncLookupGalCertificatesForAccountId(
            accountId, emailAddress,
            [success, emailAddress](const std::shared_ptr<AsyncOperationRequest>&,
                                    const std::shared_ptr<Parser>& reply) {
                TVN_LOG(TVNLOG_INFO, u"Gal address lookup succeeded!");
                // A reply of another type leaves the list empty and still reports success, which
                // reads as "no usable certificate".
                const auto resolved = std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply);
                QList<QByteArray> certificates;
                if (resolved)
                    certificates = usableCertificatesForRecipient(*resolved, emailAddress);
                TVN_LOG(TVNLOG_INFO, u"certs = %@", static_cast<long>(certificates.size()));
                fnd::DispatchQueue::main()->async([success, certificates] { success(certificates); });
            },
            [failure](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
                TVN_LOG(TVNLOG_INFO, u"Gal address lookup failed!");
                fnd::DispatchQueue::main()->async([failure, failed] { failure(failed); });
            },
            &error);
        if (!handle)
            TVN_LOG(TVNLOG_ERROR, u"The certificate lookup could not start: %@", error.description());
        return handle;
    }

private:
    ASController& controller_;
};

} // namespace

std::shared_ptr<RecipientDirectory> RecipientDirectory::overAccountController(ASController& controller) {
    return std::make_shared<AccountControllerDirectory>(controller);
}

QList<QByteArray>
RecipientDirectory::usableCertificatesForRecipient(const ResolveRecipientsResponse& response,
                                                   const QString& emailAddress) {
    QList<QByteArray> gathered;
    for (const auto& element : response.responses())
        for (const auto& recipient : element->recipients())
            if (recipient && recipient->certificates)
                gathered += recipient->certificates->certificates;
    // Every readable certificate may help another one's chain.
    std::vector<ossl::X509Ptr> parsed;
    // Takes every readable certificate, including the one being judged later and those that cannot
    // encrypt, since an issuer's certificate is needed only for the chain.
    ossl::CertStackPtr helpers(sk_X509_new_null());
    for (const QByteArray& der : gathered) {
        // Unreadable data adds a null entry instead of being left out, so parsed[i] belongs to
        // gathered[i]. With the second of three unreadable, parsed holds a certificate, null and a
        // certificate, and index 2 still matches.
        parsed.emplace_back(der.isEmpty() ? nullptr : CertificateWrapper::X509StructureFromCertData(der));
        // The stack owns a reference of its own.
        if (parsed.back() && helpers && X509_up_ref(parsed.back().get()) == 1 &&
            sk_X509_push(helpers.get(), parsed.back().get()) == 0)
            X509_free(parsed.back().get());
    }
    QList<QByteArray> usable;
    for (qsizetype i = 0; i < gathered.size(); ++i) {
        X509* certificate = parsed[size_t(i)].get();
        if (!certificate)
            continue;
        const auto wrapper = CertificateWrapper::withX509Certificate(certificate);
        // The operations are a bit mask and the encryption bit must be set: 3 passes, while 1
        // gives 1 & 2 = 0 and is skipped.
        if (!wrapper || !(wrapper->allowedSMimeOperations() & 2u))
            continue;
        fnd::Error error;
        // The original bytes are handed out, not a new encoding of the parsed certificate. A
        // refusal drops this certificate alone and the loop goes on.
        if (SMIMECertsHandler::validateChainWithEmail(emailAddress, certificate, helpers.get(), 2, &error))
            usable.append(gathered[i]);
        else
            TVN_LOG(TVNLOG_WARNING, u"A certificate of %@ was refused: %@", emailAddress,
                    error.description());
    }
    return usable;
}
