// MessageItem(HeaderSnippet) and MessageItem(RFC822Message): the quoted header block of replies and
// forwards, and the outgoing message handed to the writer.
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "mime/EmailClassificationsManager.h"
#include "mime/Rfc822Message.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "store/TKExchangeAccount.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {

// "Name <address>", or the address alone when there is no other name.
QString addressText(const MessageEmailAddress& address) {
    const QString name = address.displayName().trimmed();
    const QString email = address.emailAddress().trimmed();
    if (name.isEmpty() || name == email)
        return email;
    if (email.isEmpty())
        return name;
    return name + u" <"_s + email + u'>';
}

// The header lines of the snippet, label and value, in order.
QList<QPair<QString, QString>> snippetLines(const MessageItem& message) {
    QList<QPair<QString, QString>> lines;
    if (const auto sender = message.from())
        lines.append({fnd::localized(u"From"_s), addressText(*sender)});
    if (const auto received = message.dateTimeReceived()) {
        fnd::DateFormatter formatter;
        formatter.setLocale(fnd::Locale::current());
        formatter.setTimeZone(fnd::TimeZone::localTimeZone());
        formatter.setDateStyle(fnd::DateFormatter::Style::Medium);
        formatter.setTimeStyle(fnd::DateFormatter::Style::Medium);
        lines.append({fnd::localized(u"Date"_s), formatter.stringFromDate(*received)});
    }
    const auto joined = [](const MessageItem::Addresses& addresses) {
        QStringList texts;
        for (const auto& address : addresses)
            texts.append(addressText(*address));
        return texts.join(u"; "_s);
    };
    if (!message.toRecipients().empty())
        lines.append({fnd::localized(u"To"_s), joined(message.toRecipients())});
    if (!message.ccRecipients().empty())
        lines.append({fnd::localized(u"Cc"_s), joined(message.ccRecipients())});
    const QString subject = message.subject();
    lines.append(
        {fnd::localized(u"Subject"_s), subject.isEmpty() ? fnd::localized(u"(No subject)"_s) : subject});
    const quint32 priority = message.mailPriority();
    if (priority == 2)
        lines.append({fnd::localized(u"Importance"_s), fnd::localized(u"High"_s)});
    else if (priority == 0)
        lines.append({fnd::localized(u"Importance"_s), fnd::localized(u"Low"_s)});
    return lines;
}

} // namespace

QString MessageItem::getHeaderSnippetAsHtml() const {
    QString html = u"<hr><div style=\"font-family:Calibri,HelveticaNeue,sans-serif;\" dir=\"auto\">"_s;
    for (const auto& [label, value] : snippetLines(*this))
        html += u"<br><b>"_s + label.toHtmlEscaped() + u":</b> "_s + value.toHtmlEscaped();
    html += u"<br></div>"_s;
    return html;
}

QString MessageItem::getHeaderSnippetAsText() const {
    QString text = u"\n\n________________________________\n"_s;
    for (const auto& [label, value] : snippetLines(*this))
        text += label + u": "_s + value + u'\n';
    return text;
}

Rfc822Message
MessageItem::convertToRfc822MessageWithMessageType(unsigned messageType,
                                                   const QString& replyForwardMessageItemId,
                                                   const QString& previousMessageHeaderText) const {
    const auto account = exchangeAccount();
    const bool classificationEnabled = EmailClassificationsManager::isEmailClassificationEnabled();
    const QString marking = emailClassification();

    QString outgoingSubject = subject();
    if (classificationEnabled && !marking.isEmpty() && !outgoingSubject.contains(marking))
        outgoingSubject = u"%1 [%2]"_s.arg(outgoingSubject, marking);
    if (account && account->activeSyncServerType() == ActiveSyncServerTypeLotusNotes &&
        meetingResponseTypeValue() == 6)
        outgoingSubject = StringUtils::stringByStrippingCaseInsensitivePrefix(outgoingSubject,
                                                                              fnd::localized(u"Canceled:"_s))
                              .trimmed();

    const auto sender = from();
    const Address senderAddress(account ? account->primarySMTPAddress() : QString(),
                                sender ? sender->displayName() : QString());
    const auto addresses = [](const Addresses& list) {
        QList<Address> result;
        for (const auto& address : list)
            result.append(Address(address->emailAddress(), address->displayName()));
        return result;
    };

    QString html;
    QString text;
    if (const auto item = itemBody()) {
        if (item->bodyTypeValue() == BodyTypeHtml)
            html = item->body();
        else
            text = item->body();
    }
    if (text.isNull() && !html.isEmpty())
        text = StringUtils::stringByTrimmingLeadingWhitespace(BodyItem::textFromHtml(html).simplified());

    Rfc822Message message(fnd::Date::fromMSecsSinceEpoch(fnd::Date::now().msecsSinceEpoch() + 10000),
                          outgoingSubject, senderAddress, addresses(toRecipients()),
                          addresses(ccRecipients()), addresses(bccRecipients()),
                          Rfc822Body(html, text, previousMessageHeaderText));
    message.messageType = messageType;
    message.replyForwardMessageId = replyForwardMessageItemId;
    message.attachments = attachmentsAsRfc822Attachments();
    message.importance = importance() ? std::optional<qint64>(*importance()) : std::nullopt;
    if (!marking.isEmpty()) {
        message.classification = u"VER=%1, NS=%2,%3,ORIGIN=%4"_s.arg(
            ZulManager::emailClassificationVersion(), ZulManager::emailClassificationNamespace(), marking,
            account ? account->primarySMTPAddress() : QString());
    }
    return message;
}
