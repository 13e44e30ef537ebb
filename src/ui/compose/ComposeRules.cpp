/*
 * Works out the values a compose screen opens with or shows in its collapsed rows, from a compose
 * type, a message, an account or a list of names. The functions keep no state between calls and
 * can be called in any order. The subject and focus rules first fold an edited message into a new
 * one through screenComposeType, so their branches need no case for editing. The recipient texts
 * get their digits in a last step, once the whole line is built.
 */
#include "ui/compose/ComposeRules.h"

#include "mail/BodyItem.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DesktopApplications.h"
#include "platform/foundation/Escaping.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringMailUtils+Measurement.h"
#include "util/LocaleUtils.h"
#include "util/SiblingApplications.h"
#include "util/StringArabicNumberSupport.h"
#include "util/StringHTMLString.h"
#include "util/StringMailUtils.h"

using namespace Qt::StringLiterals;

namespace ComposeRules {

ComposeType screenComposeType(ComposeType type) {
    return type == ComposeType::EditMessage ? ComposeType::NewMessage : type;
}

bool isReply(ComposeType type) {
    return type == ComposeType::Reply || type == ComposeType::ReplyAll;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a compose type is added; until it gets a case, such a type counts as 0, a new message.
int composeTypeNumber(ComposeType type) {
    switch (type) {
    case ComposeType::Reply:
        return 1;
    case ComposeType::ReplyAll:
        return 2;
    case ComposeType::Forward:
        return 3;
    case ComposeType::EditMessage:
    case ComposeType::NewMessage:
        break;
    }
    return 0;
}

QString initialSubject(const std::optional<QString>& subject, ComposeType composeType) {
    composeType = screenComposeType(composeType);
    // Nothing stored is not the same as an empty subject: a reply or forward without one takes the
    // text made for that case, while an empty subject goes through the same prefixing as any
    // other.
    if (!subject) {
        if (composeType != ComposeType::NewMessage)
            return StringMailUtils::subjectForNilInitialSubjectAndMessageType(composeTypeNumber(composeType))
                .value_or(QString());
        return {};
    }
    if (composeType == ComposeType::NewMessage)
        return *subject;
    return StringMailUtils::stringForSubjectGivenMessageType(*subject, composeTypeNumber(composeType));
}

// Only the first UTF-16 unit counts. A subject starting with U+05D0 falls in the first range and
// gives true; the same word after "Re: " gives false, as does one after a space or a digit.
// Characters stored as surrogate pairs never match.
bool startsRightToLeft(const QString& text) {
    if (text.isEmpty())
        return false;
    const char16_t c = text.front().unicode();
    const auto in = [c](char16_t low, char16_t high) { return c >= low && c <= high; };
    return in(0x0590, 0x05FF) || in(0x0600, 0x06FF) || in(0x0700, 0x074F) || in(0x0750, 0x077F) ||
           in(0x08A0, 0x08FF) || in(0xFB1D, 0xFB4F) || in(0xFB50, 0xFDFF) || in(0xFE70, 0xFEFF);
}

unsigned focusTargetForComposeWithMessage(const MessageItem& message) {
    const auto body = message.itemBody();
    if ((body && !body->bodyAsHtml().isEmpty()) || !message.uniqueRecipients().empty())
        return FocusBody;
    return FocusToField;
}

unsigned focusTargetForMessageType(ComposeType composeType, const MessageItem& message) {
    switch (screenComposeType(composeType)) {
    case ComposeType::Reply:
    case ComposeType::ReplyAll:
        return FocusBody;
    case ComposeType::NewMessage:
        return focusTargetForComposeWithMessage(message);
    // Among the known types only a forward gets here: its body is already there, but it has no
    // recipient yet.
    default:
        return FocusToField;
    }
}

QString htmlComposeSignatureForAccount(const TKExchangeAccount* account) {
    const QString blank = u"<div dir=\"auto\"/><br><div dir=\"auto\"/><br>"_s;
    if (!account || !account->appendSignatureValue())
        return blank;
    const QString signature = account->signature().trimmed();
    if (signature.isEmpty())
        return blank;
    // Escaping comes before the line feeds become div tags; the other way round the tags
    // themselves would be escaped and shown as text.
    return u"<div dir=\"auto\"/><br><div dir=\"auto\"/><br><div dir=\"auto\">%1</div><br>"_s.arg(
        StringHTMLString::replaceLineFeedWithDivTag(fnd::htmlEscaped(signature)));
}

namespace {
QString withLocaleDigits(const QString& text) {
    return LocaleUtils::isArabic()
               ? StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text)
               : text;
}
} // namespace

QString previewTextForRecipientsWithCount(const QStringList& names, qsizetype count) {
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    QString text;
    // A count above the number of names is cut to it, and then no "more" phrase follows. With five
    // names and a count of 2 the line reads "Ann, Bob and 3 more...".
    const qsizetype shown = std::min(count, names.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const QString name = rtl ? StringRTLSupport::addRTLMark(names[i]) : names[i];
        text += i + 1 < shown ? u"%1, "_s.arg(name) : name;
    }
    if (shown < names.size()) {
        // The phrase holds "%i", which QString::arg does not take as a place marker, hence the
        // plain replace.
        QString more =
            fnd::localized(u"and %i more..."_s).replace(u"%i"_s, QString::number(names.size() - shown));
        // Right to left the names' marks make the line a right-to-left paragraph; the phrase is
        // isolated so that it runs in its own direction and its ellipsis stays at its end.
        if (rtl)
            more = QChar(0x2068) + more + QChar(0x2069);
        text += u' ' + more;
    }
    return withLocaleDigits(text);
}

QString previewTextForRecipients(const QStringList& names, const QFont& font, const QString& labelText,
                                 double fieldWidth) {
    if (names.isEmpty())
        return {};
    // The measuring gets the same localized phrase that previewTextForRecipientsWithCount appends,
    // so the two must stay alike or the finished line may not fit the field.
    const int visible = StringMailUtils::visibleCountForRecipients(names, font, labelText, fieldWidth,
                                                                   fnd::localized(u"and %i more..."_s), 20);
    if (visible > 0)
        return previewTextForRecipientsWithCount(names, visible);
    return withLocaleDigits(
        fnd::localized(u"%i recipients"_s).replace(u"%i"_s, QString::number(names.size())));
}

bool isReturnUrlAllowed(const fnd::Url& url) {
    const QString scheme = url.scheme().value_or(QString()).toLower();
    if (!SiblingApplications::isSiblingScheme(scheme))
        return false;
    // The desktop is asked only about a sibling's scheme, through the MIME type under which
    // desktop entries register URL handlers, such as x-scheme-handler/ followed by the scheme.
    return !fnd::DesktopApplications::applicationsForMimeType(u"x-scheme-handler/"_s + scheme).empty();
}

// The order of the tests is the precedence. With To found, Cc missing and Bcc none the result is
// missing, and a single row still in lookup hides both until it settles.
unsigned combinedEncryptionState(unsigned to, unsigned cc, unsigned bcc) {
    const auto any = [&](unsigned state) { return to == state || cc == state || bcc == state; };
    if (any(RXTokenEncryptionStateLookup))
        return RXTokenEncryptionStateLookup;
    if (any(RXTokenEncryptionStateMissing))
        return RXTokenEncryptionStateMissing;
    if (any(RXTokenEncryptionStateFound))
        return RXTokenEncryptionStateFound;
    return RXTokenEncryptionStateNone;
}

} // namespace ComposeRules
