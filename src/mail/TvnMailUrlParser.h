// The mail link parser: a "tvnmail" link (opened in the application by another application) or a
// plain "mailto" link (tapped in a message) becomes a new message of the local store.
//
// Query keys are compared after lower-casing; values are percent-decoded:
//   "to" (the link's address part, when it holds "@", is passed under this key), "recipient" (the To
//   recipients when "to" is absent), "cc", "bcc", "subject", "body", "bodyformat" ("html" exactly
//   makes an HTML body) and "returnurl".
// The subject and the address lists come from outside: control characters (line breaks included) are
// replaced by spaces, so that no outside text can add a header line to a mail made from them.
//
// One parser per link, used on one thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/EasRecipient.h"

#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class BodyItem;
class MessageEmailAddress;
class MessageItem;
class TKExchangeAccount;

class TvnMailUrlParser {
public:
    // The error domain (and the name of the refusal) of a scheme other than "tvnmail" and "mailto".
    static constexpr auto kInvalidSchemeErrorDomain = u"com.tovrin.mail.tvnurlhandlerexception";
    static constexpr auto kInvalidSchemeReason =
        u"com.tovrin.mail.tvnurlhandlerexception.reasonInvalidScheme";

    // The parsed link; an error (logged) for a scheme other than "tvnmail" and "mailto".
    static fnd::Result<TvnMailUrlParser> parserWithUrl(const fnd::Url& url);

    // The link's query as a dictionary (keys as written); nothing when it names nothing.
    static std::optional<QMap<QString, QString>> parseUrl(const fnd::Url& url);

    const std::optional<QSet<EasRecipient>>& toRecipients() const { return toRecipients_; }
    const std::optional<QSet<EasRecipient>>& ccRecipients() const { return ccRecipients_; }
    const std::optional<QSet<EasRecipient>>& bccRecipients() const { return bccRecipients_; }
    const std::optional<QString>& subject() const { return subject_; }
    const std::optional<QString>& body() const { return body_; }
    // 1 HTML, 0 plain text.
    quint64 bodyFormat() const { return bodyFormat_; }
    const std::optional<fnd::Url>& returnUrl() const { return returnUrl_; }

    // A new message in the context for the account: recipients, subject and, only when the link has
    // a body, the body with the account's signature and its preview. Nothing is saved.
    std::shared_ptr<MessageItem>
    messageItemForExchangeAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                  const store::ManagedObjectContextPtr& context) const;

    // One new address row per recipient, display name and address copied.
    static std::vector<std::shared_ptr<MessageEmailAddress>>
    recipientsForEasRecipientsSet(const QSet<EasRecipient>& recipients,
                                  const store::ManagedObjectContextPtr& context);
    // A new body: HTML (any non-zero format) with the account's HTML compose signature appended, or
    // plain text with "\n" and the account's signature when it has one and appends it.
    static std::shared_ptr<BodyItem> bodyItemForBodyString(const QString& text, quint64 bodyFormat,
                                                           const std::shared_ptr<TKExchangeAccount>& account,
                                                           const store::ManagedObjectContextPtr& context);
    // The account's signature as an HTML block ("" when it has none or does not append it).
    static QString htmlComposeSignatureForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    // An RFC 822 address list read into recipients, its control characters replaced first.
    static QSet<EasRecipient> recipientsFromAddressList(const QString& text);

private:
    TvnMailUrlParser() = default;
    void populateFromDictionary(const QMap<QString, QString>& dictionary);

    std::optional<QSet<EasRecipient>> toRecipients_;
    std::optional<QSet<EasRecipient>> ccRecipients_;
    std::optional<QSet<EasRecipient>> bccRecipients_;
    std::optional<QString> subject_;
    std::optional<QString> body_;
    quint64 bodyFormat_ = 0;
    std::optional<fnd::Url> returnUrl_;
};

namespace HeaderText {
// Every control character (C0, DEL, C1, line and paragraph separators) replaced by a space; the
// result trimmed.
QString stripControlCharacters(const QString& text);
} // namespace HeaderText
