#include "ui/compose/OutboxHandOff.h"

#include "activesync/services/SendMailService.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/TokenCell.h"
#include "ui/toolkit/AlertUtils.h"

using namespace Qt::StringLiterals;

namespace compose {

void handOffToOutbox(NewMessageViewController& screen) {
    const auto& context = screen.managedObjectContext();
    const auto& account = screen.account();
    if (!context || !account) {
        TVN_LOG(TVNLOG_ERROR, u"Send without an account or a context: nothing is sent");
        return;
    }
    QMap<QString, QList<QByteArray>> certificates;
    const bool encrypt = screen.encryptionEnabledForCurrentMessage() && !screen.sendUnencrypted();
    const auto rowAddresses = [&](TokenCell* cell) {
        return cell ? NewMessageViewController::emailAddressesFromTokens(
                          cell->tokenField()->tokens(), encrypt ? &certificates : nullptr, context)
                    : MessageItem::Addresses{};
    };
    const auto body = BodyItem::createFromHtml(
        screen.richTextEditor() ? screen.richTextEditor()->editorHtmlContentAccountingForLanguageDirection()
                                : QString(),
        context);
    const auto outgoing = MessageItem::createWithManagedContext(
        context, account, body, screen.subjectText(), rowAddresses(screen.toTokenFieldCell()),
        rowAddresses(screen.ccTokenCell()), rowAddresses(screen.bccTokenCell()));
    if (!outgoing) {
        TVN_LOG(TVNLOG_ERROR, u"The outgoing message could not be made: nothing is sent");
        return;
    }
    outgoing->setImportanceValue(static_cast<qint32>(screen.mailPriority()));
    if (const fnd::Status saved = context->save(); !saved) {
        TVN_LOG(TVNLOG_ERROR, u"The outgoing message could not be saved - error.domain=%@, error.code=%ld",
                saved.error().domain(), static_cast<long>(saved.error().code()));
        context->deleteObject(outgoing);
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
            fnd::localized(u"Cannot Send Message"_s),
            fnd::localized(u"Your message could not be saved. Try again later."_s), fnd::localized(u"OK"_s));
        return;
    }
    SendMailService::sharedInstance()->queueMessageForDeliveryWithMessageId(
        outgoing->objectID(), QString(), QString(), QString(), 0, encrypt ? SMimeOperationTypeEncrypt : 0,
        certificates, 1, nullptr);
    screen.dismissNewMessageViewControllerWithDismissReason(NewMessageViewController::DismissSent);
}

} // namespace compose
