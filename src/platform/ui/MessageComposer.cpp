#include "platform/ui/MessageComposer.h"

#include "platform/foundation/UrlOpener.h"

namespace ui::MessageComposer {

QString escapeUrlTarget(const QString& text) {
    static const QByteArray plain = QByteArrayLiteral("+-._~@!$'()*,;=");
    QString out;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            plain.contains(byte))
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

bool canSendText() {
    const std::optional<fnd::Url> probe = fnd::Url::fromString(QStringLiteral("sms:"));
    return probe && fnd::UrlOpener::canOpenUrl(*probe);
}

std::optional<fnd::Url> messageUrlForRecipient(const QString& recipient) {
    if (recipient.isEmpty())
        return std::nullopt;
    return fnd::Url::fromString(QStringLiteral("sms:") + escapeUrlTarget(recipient));
}

bool composeMessageToRecipient(const QString& recipient) {
    const std::optional<fnd::Url> url = messageUrlForRecipient(recipient);
    return url && fnd::UrlOpener::openUrl(*url);
}

} // namespace ui::MessageComposer
