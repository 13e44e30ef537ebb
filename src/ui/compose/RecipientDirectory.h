// What the recipient rows ask of the company directory, passed to them by the compose screen: the
// directory search behind the suggestions and the certificate lookup behind encryption. Answers
// come on the main queue, once, unless the lookup was cancelled through its handle; a lookup that
// cannot start returns null and answers nothing.
//
// overAccountController() is the real one, over the account controller it is given (an ActiveSync
// Search of the global address list, a ResolveRecipients asking for certificates). It hands out only the
// certificates a recipient can be encrypted to (usableCertificatesForRecipient).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ASController;
class AsyncOperationHandle;
class ResolveRecipientsResponse;

class RecipientDirectory {
public:
    virtual ~RecipientDirectory() = default;

    struct Person {
        QString displayName;
        QString emailAddress;
        QString alias;
    };
    // A directory answer: its status and store status (1: success) and the people in server order.
    struct SearchAnswer {
        qint64 status = 0;
        qint64 storeStatus = 0;
        std::vector<Person> people;
    };
    using SearchSuccess = std::function<void(const SearchAnswer& answer)>;
    using Failure = std::function<void(const fnd::Error& error)>;
    // Up to `limit` people for the text, without pictures.
    virtual std::shared_ptr<AsyncOperationHandle> searchDirectory(const QString& accountId,
                                                                  const QString& text, qint64 limit,
                                                                  SearchSuccess success, Failure failure) = 0;

    // The certificates the recipient can be encrypted to (possibly none).
    using CertificatesSuccess = std::function<void(const QList<QByteArray>& certificates)>;
    virtual std::shared_ptr<AsyncOperationHandle> lookUpCertificates(const QString& accountId,
                                                                     const QString& emailAddress,
                                                                     CertificatesSuccess success,
                                                                     Failure failure) = 0;

    static std::shared_ptr<RecipientDirectory> overAccountController(ASController& controller);

    // The certificates of a ResolveRecipients reply that may encrypt to `emailAddress`: each must be
    // readable X.509 data, verify up to a trusted anchor (the other certificates of the reply serve
    // as intermediates), allow encryption by its key usage and name the address. In reply order.
    static QList<QByteArray> usableCertificatesForRecipient(const ResolveRecipientsResponse& response,
                                                            const QString& emailAddress);
};
