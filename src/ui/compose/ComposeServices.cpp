#include "ui/compose/ComposeServices.h"

#include "smime/SMimeCertsManager.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/OutboxHandOff.h"

ComposeServices& ComposeServices::shared() {
    static ComposeServices services;
    return services;
}

ComposeServices ComposeServices::standard() {
    ComposeServices services = shared();
    if (!services.directory)
        services.directory = RecipientDirectory::accountController();
    if (!services.hasOwnEncryptionCertificate)
        services.hasOwnEncryptionCertificate = [](const TKExchangeAccount& account) {
            return SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(
                account.primarySMTPAddress());
        };
    if (!services.send)
        services.send = compose::handOffToOutbox;
    return services;
}
