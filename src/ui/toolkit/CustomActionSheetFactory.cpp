/*
 * Assembles unshown action sheets for links, street addresses and the attachment question.
 * customActionSheetForURL picks a builder by the scheme and adds Cancel to what it returns; the
 * builders themselves leave Cancel out, so whoever calls one directly has to add it. Rows appear
 * in the order they are added. The web and phone builders track whether they added a row and
 * return null if not, while the mail and maps sheets have a row that is added unconditionally.
 */
#include "ui/toolkit/CustomActionSheetFactory.h"

#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/MessageComposer.h"
#include "util/StringUrlEncodeDecode.h"
#include "util/StringUtils.h"
#include "util/URLUtils.h"

namespace {

using Action = CustomActionSheetAction;

std::shared_ptr<CustomActionSheet> sheetOrNull(const std::shared_ptr<CustomActionSheet>& sheet, bool any) {
    return any ? sheet : nullptr;
}

// The text after "scheme:".
QString resourceSpecifier(const fnd::Url& url) {
    // With "tel:555%2001" this gives "555%2001": the escapes stay, and decoding is left to the
    // caller. Text without a colon comes back whole.
    const QString text = url.absoluteString();
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? text : text.mid(colon + 1);
}

// "Send Message", "FaceTime", "FaceTime Audio" for a number or an address.
bool addCommunicationRows(CustomActionSheet& sheet, const QString& target,
                          const CustomActionSheetFactory::ComposeDelegate& delegate) {
    // Tells the caller whether a row was added, since the phone sheet may have no other.
    bool any = false;
    // Both are needed: the row hands the recipient to the delegate, so without one there is nobody
    // to open the composer.
    if (ui::MessageComposer::canSendText() && delegate) {
        sheet.addAction(Action::sendMessageActionForTarget(target, delegate));
        any = true;
    }
    if (ZulManager::allowFaceTime()) {
        sheet.addAction(Action::faceTimeActionForTarget(target));
        any = true;
    }
    if (ZulManager::allowFaceTimeAudio()) {
        sheet.addAction(Action::faceTimeAudioActionForTarget(target));
        any = true;
    }
    return any;
}

std::shared_ptr<CustomActionSheet> mapsSheet(const QString& address) {
    auto sheet = std::make_shared<CustomActionSheet>();
    // Two conditions guard a maps row: a URL could be made for the address, and the system can
    // open it. The second test reads the URL, so it must come after the first.
    if (const auto apple = URLUtils::appleMapUrlForLocation(address);
        apple && fnd::UrlOpener::canOpenUrl(*apple))
        sheet->addAction(Action::openInAppleMapsActionForURL(*apple));
    if (const auto google = URLUtils::googleMapUrlForLocation(address);
        google && fnd::UrlOpener::canOpenUrl(*google))
        sheet->addAction(Action::openInGoogleMapsActionForURL(*google));
    // Added without a condition, so the sheet has at least this row and callers need no null
    // check.
    sheet->addAction(Action::copyActionForText(address));
    return sheet;
}

} // namespace

namespace CustomActionSheetFactory {

std::shared_ptr<CustomActionSheet> customActionSheetForURL(const fnd::Url& url, const QString& text,
                                                           const ComposeDelegate& delegate) {
    const QString scheme = url.scheme().value_or(QString());
    std::shared_ptr<CustomActionSheet> sheet;
    if (scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
        scheme.compare(u"https", Qt::CaseInsensitive) == 0) {
        sheet = buildActionSheetForHttpWithUrl(url, text);
    } else if (scheme.compare(u"tel", Qt::CaseInsensitive) == 0 ||
               scheme.compare(u"tvntel", Qt::CaseInsensitive) == 0) {
        fnd::Url tel = url;
        if (scheme == u"tvntel")
            tel = URLUtils::replaceSchemeWithTelScheme(url).value_or(url);
        sheet = buildActionSheetForTelUrl(tel, text, delegate);
    } else if (scheme.compare(u"mailto", Qt::CaseInsensitive) == 0) {
        sheet = buildActionSheetForMailToUrl(url, text, delegate);
    }
    // Cancel comes after the builder's own check for rows. Added earlier, it would not count as a
    // row, but here a null sheet must be passed over for other schemes and for builders that found
    // nothing to offer.
    if (sheet)
        sheet->addCancelAction();
    return sheet;
}

std::shared_ptr<CustomActionSheet> buildActionSheetForHttpWithUrl(const fnd::Url& url, const QString& text) {
    auto sheet = std::make_shared<CustomActionSheet>();
    bool any = false;
    if (fnd::UrlOpener::canOpenUrl(url)) {
        sheet->addAction(Action::openActionForURL(url.absoluteString()));
        any = true;
    }
    if (!text.isEmpty()) {
        sheet->addAction(Action::copyActionForText(text));
        any = true;
    }
    // Compares link and text with a lone trailing "/" disregarded. Link "abc/" and text "abc" are
    // both compared as "abc", so Copy Link is left out, as Copy already gives the same thing. When
    // both end in "/" nothing is trimmed. The row itself copies the untrimmed link. With an empty
    // text, a link such as "abc" differs from it and gets the row.
    const QString link = url.absoluteString();
    QString linkCompared = link;
    QString textCompared = text;
    if (link.endsWith(u'/') && !text.endsWith(u'/'))
        linkCompared.chop(1);
    else if (text.endsWith(u'/') && !link.endsWith(u'/'))
        textCompared.chop(1);
    if (textCompared != linkCompared) {
        sheet->addAction(Action::copyActionForUrlTarget(link));
        any = true;
    }
    return sheetOrNull(sheet, any);
}

std::shared_ptr<CustomActionSheet> buildActionSheetForTelUrl(const fnd::Url& url, const QString& text,
                                                             const ComposeDelegate& delegate) {
    // The number is decoded before it is reduced to its dialable form, so that the digits of an
    // escape such as "%20" are not taken for part of the number. If decoding fails the raw text is
    // used. Only the communication rows take this number; Call opens the URL as it was passed in.
    const QString raw = resourceSpecifier(url);
    const QString number =
        StringUtils::stringAsDialableNumber(StringUrlEncodeDecode::urlDecode(raw).value_or(raw));
    auto sheet = std::make_shared<CustomActionSheet>();
    bool any = false;
    if (fnd::UrlOpener::canOpenUrl(url)) {
        sheet->addAction(Action::dialActionForTelUrl(url));
        any = true;
    }
    // The call stands on the left of || so that it runs in any case. The other way round, a Call
    // row already added would short-circuit it and the message and FaceTime rows would be missing.
    any = addCommunicationRows(*sheet, number, delegate) || any;
    if (!text.isEmpty()) {
        sheet->addAction(Action::copyActionForText(text));
        any = true;
    }
    return sheetOrNull(sheet, any);
}

std::shared_ptr<CustomActionSheet> buildActionSheetForMailToUrl(const fnd::Url& url, const QString& text,
                                                                const ComposeDelegate& delegate) {
    // Seven is the length of "mailto:", so the URL must have that scheme, as
    // customActionSheetForURL has checked. "mailto:a%40b" gives "a%40b", decoded to "a@b".
    const QString raw = url.absoluteString().mid(7);
    const QString address = StringUrlEncodeDecode::urlDecode(raw).value_or(raw);
    auto sheet = std::make_shared<CustomActionSheet>();
    // Send Mail is added without a condition, so the sheet cannot be empty and the result of
    // addCommunicationRows is not needed.
    sheet->addAction(Action::composeMessageActionForURL(url));
    addCommunicationRows(*sheet, address, delegate);
    if (!text.isEmpty())
        sheet->addAction(Action::copyActionForText(text));
    // Text and address are compared exactly, including case. An empty text adds no Copy row but
    // differs from a non-empty address, which then gets Copy Link.
    if (text != address)
        sheet->addAction(Action::copyActionForUrlTarget(address));
    return sheet;
}

std::shared_ptr<CustomActionSheet> customActionSheetForStreetAddress(const QString& address) {
    auto sheet = mapsSheet(address);
    sheet->addCancelAction();
    return sheet;
}

std::shared_ptr<CustomActionSheet> actionSheetForMapLocation(const QString& address) {
    return mapsSheet(address);
}

std::shared_ptr<CustomActionSheet>
actionSheetForAttachments(std::function<void()> includeAttachmentsHandler,
                          std::function<void()> doNotIncludeAttachmentsHandler,
                          std::function<void()> cancelActionHandler) {
    auto sheet = CustomActionSheet::alertControllerWithTitle(
        fnd::localized(QStringLiteral("Include attachments from original message?")), QString());
    // Wraps a plain callback as a row handler. The callback may be empty, and calling an empty
    // std::function throws, hence the test inside. The two flags are set after actionWithTitle
    // because it chooses animateDismiss by device and leaves handleAfterDismiss off.
    auto make = [](const QString& key, int style, std::function<void()> handler) {
        auto action = Action::actionWithTitle(fnd::localized(key), style, [handler](Action&) {
            if (handler)
                handler();
        });
        action->animateDismiss = false;
        action->handleAfterDismiss = true;
        return action;
    };
    sheet->addAction(
        make(QStringLiteral("Include"), Action::StyleDefault, std::move(includeAttachmentsHandler)));
    sheet->addAction(make(QStringLiteral("Don't Include"), Action::StyleDefault,
                          std::move(doNotIncludeAttachmentsHandler)));
    // Made with the same helper as the other two rows, not with cancelActionWithHandler, so that
    // cancelling gets the same dismissal flags.
    sheet->addAction(make(QStringLiteral("Cancel"), Action::StyleCancel, std::move(cancelActionHandler)));
    return sheet;
}

} // namespace CustomActionSheetFactory
