#include "mail/TvnMailUrlParser.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Escaping.h"
#include "store/TKExchangeAccount.h"
#include "util/StringMailUtils.h"
#include "util/URLUtils.h"

namespace {

bool isControlCharacter(QChar c) {
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 || u == 0x85;
}

QString htmlEscapedSignature(const QString& signature) {
    QString escaped = fnd::htmlEscaped(signature);
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return escaped;
}

} // namespace

QString HeaderText::stripControlCharacters(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (isControlCharacter(c))
            c = QLatin1Char(' ');
    }
    return result.trimmed();
}

fnd::Result<TvnMailUrlParser> TvnMailUrlParser::parserWithUrl(const fnd::Url& url) {
    const QString scheme = url.scheme().value_or(QString());
    if (scheme != u"tvnmail" && scheme != u"mailto") {
        TVN_LOG(TVNLOG_ERROR, u"Invalid URL scheme %@ passed to method", scheme);
        return fnd::Error(
            QString::fromUtf16(kInvalidSchemeErrorDomain), 1,
            {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), QString::fromUtf16(kInvalidSchemeReason)}});
    }
    TvnMailUrlParser parser;
    if (const auto dictionary = parseUrl(url)) {
        QMap<QString, QString> lowered;
        for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
            lowered.insert(it.key().toLower(), it.value());
        parser.populateFromDictionary(lowered);
    }
    return parser;
}

std::optional<QMap<QString, QString>> TvnMailUrlParser::parseUrl(const fnd::Url& url) {
    const QString prefix = url.scheme().value_or(QString()) + QLatin1Char(':');
    QString text = url.absoluteString();
    text.replace(QStringLiteral("://"), QStringLiteral(":"));
    const qsizetype question = text.indexOf(QLatin1Char('?'));
    if (question < 0) {
        const auto address = fnd::percentDecode(QStringView(text).mid(prefix.size()));
        if (address && address->contains(QLatin1Char('@')))
            return QMap<QString, QString>{{QStringLiteral("to"), *address}};
        return std::nullopt;
    }
    const QString address = text.mid(prefix.size(), question - prefix.size());
    const QString query = text.mid(question + 1);
    const QString rebuilt = address.contains(QLatin1Char('@'))
                                ? QStringLiteral("tvnmail://?to=%1&%2").arg(address, query)
                                : QStringLiteral("tvnmail://?%1").arg(query);
    const auto link = fnd::Url::fromString(rebuilt);
    if (!link)
        return std::nullopt;
    return URLUtils::queryParameterDictionary(*link);
}

void TvnMailUrlParser::populateFromDictionary(const QMap<QString, QString>& dictionary) {
    const auto to = dictionary.contains(QStringLiteral("to"))
                        ? dictionary.constFind(QStringLiteral("to"))
                        : dictionary.constFind(QStringLiteral("recipient"));
    if (to != dictionary.cend())
        toRecipients_ = recipientsFromAddressList(to.value());
    if (const auto cc = dictionary.constFind(QStringLiteral("cc")); cc != dictionary.cend())
        ccRecipients_ = recipientsFromAddressList(cc.value());
    if (const auto bcc = dictionary.constFind(QStringLiteral("bcc")); bcc != dictionary.cend())
        bccRecipients_ = recipientsFromAddressList(bcc.value());
    if (const auto subject = dictionary.constFind(QStringLiteral("subject")); subject != dictionary.cend())
        subject_ = HeaderText::stripControlCharacters(subject.value());
    if (const auto body = dictionary.constFind(QStringLiteral("body")); body != dictionary.cend())
        body_ = body.value();
    bodyFormat_ = dictionary.value(QStringLiteral("bodyformat")) == u"html" ? 1 : 0;
    if (const auto ret = dictionary.constFind(QStringLiteral("returnurl")); ret != dictionary.cend())
        returnUrl_ = fnd::Url::fromString(ret.value());
}

QSet<EasRecipient> TvnMailUrlParser::recipientsFromAddressList(const QString& text) {
    QSet<EasRecipient> recipients;
    for (const EasRecipient& recipient :
         StringMailUtils::recipientsFromRfc822AddressString(HeaderText::stripControlCharacters(text)))
        recipients.insert(recipient);
    return recipients;
}

std::shared_ptr<MessageItem>
TvnMailUrlParser::messageItemForExchangeAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                const store::ManagedObjectContextPtr& context) const {
    auto message = MessageItem::insertInManagedObjectContext(context);
    if (!message)
        return nullptr;
    message->setExchangeAccount(account);
    message->setToRecipients(
        recipientsForEasRecipientsSet(toRecipients_.value_or(QSet<EasRecipient>()), context));
    message->setCcRecipients(
        recipientsForEasRecipientsSet(ccRecipients_.value_or(QSet<EasRecipient>()), context));
    message->setBccRecipients(
        recipientsForEasRecipientsSet(bccRecipients_.value_or(QSet<EasRecipient>()), context));
    message->setSubject(subject_.value_or(QString()));
    if (body_) {
        auto body = bodyItemForBodyString(*body_, bodyFormat_, account, context);
        message->setItemBody(body);
        if (body)
            message->setBodyPreview(body->preview());
    }
    return message;
}

std::vector<std::shared_ptr<MessageEmailAddress>>
TvnMailUrlParser::recipientsForEasRecipientsSet(const QSet<EasRecipient>& recipients,
                                                const store::ManagedObjectContextPtr& context) {
    std::vector<std::shared_ptr<MessageEmailAddress>> rows;
    for (const EasRecipient& recipient : recipients) {
        if (auto row = MessageEmailAddress::createWithEmailAddress(recipient.emailAddress(),
                                                                   recipient.displayName(), context))
            rows.push_back(std::move(row));
    }
    return rows;
}

QString TvnMailUrlParser::htmlComposeSignatureForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account || !account->appendSignatureValue() || account->signature().isEmpty())
        return {};
    return QStringLiteral("<div class=\"signature\">%1</div>")
        .arg(htmlEscapedSignature(account->signature()));
}

std::shared_ptr<BodyItem>
TvnMailUrlParser::bodyItemForBodyString(const QString& text, quint64 bodyFormat,
                                        const std::shared_ptr<TKExchangeAccount>& account,
                                        const store::ManagedObjectContextPtr& context) {
    auto body = BodyItem::insertInManagedObjectContext(context);
    if (!body)
        return nullptr;
    if (bodyFormat != 0) {
        QString html = text;
        const QString signature = htmlComposeSignatureForAccount(account);
        if (!signature.isEmpty())
            html += signature;
        body->setBodyAsHtmlWithContent(html);
    } else {
        QString plain = text;
        if (account && !account->signature().isEmpty() && account->appendSignatureValue())
            plain += QStringLiteral("\n%1").arg(account->signature());
        body->setBodyAsTextWithContent(plain);
    }
    return body;
}
