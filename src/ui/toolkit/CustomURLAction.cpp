/*
 * Builds action sheet rows that open URLs, either from one labelled link or from results of text
 * detection. For detected text, a first pass counts the results of each kind and a second turns
 * them into rows, because a row's wording depends on that count. The URL is settled while the row
 * is built and captured by value in its handler, so a later press does not need the detection
 * result. An empty title stands for "no row", and the list leaves such results out.
 */
#include "ui/toolkit/CustomURLAction.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/MessageComposer.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/JavaScriptEventHandler.h"
#include "ui/toolkit/WebViewUtils.h"
#include "util/TextCheckingResultAddresses.h"
#include "util/TextCheckingResultURLs.h"
#include "util/URLUtils.h"

#include <QtCore/QRegularExpression>

namespace {

enum class DetectedKind { None, Address, Link, Phone };

// The first filled field decides, so a result is counted under one kind only: one with both a link
// and a phone number counts as a link.
DetectedKind detectedKind(const fnd::TextCheckingResult& result) {
    if (!result.addressComponents.isEmpty())
        return DetectedKind::Address;
    if (result.url)
        return DetectedKind::Link;
    if (!result.phoneNumber.isEmpty())
        return DetectedKind::Phone;
    return DetectedKind::None;
}

} // namespace

std::shared_ptr<CustomActionSheetAction> CustomURLAction::customActionSheetAction() {
    const std::optional<fnd::Url> url = fnd::Url::fromString(urlString);
    std::weak_ptr<CustomURLAction> weakSelf = weak_from_this();
    // The weak pointer is empty from the start when no shared_ptr owns this object. The flag lets
    // the handler tell that case, where it uses the copy of the test taken below, from a link that
    // has died since.
    const bool weaklyHeld = !weakSelf.expired();
    auto policy = policyBlock;
    return CustomActionSheetAction::actionWithTitle(
        urlLabel, CustomActionSheetAction::StyleDefault,
        [url, weakSelf, weaklyHeld, policy](CustomActionSheetAction&) {
            // The permission test is read from the labelled link while it lives.
            std::function<bool()> test = policy;
            if (weaklyHeld) {
                auto self = weakSelf.lock();
                test = self ? self->policyBlock : nullptr;
            }
            // The emptiness check comes first because calling an empty std::function throws.
            if (test && !test())
                return;
            if (url)
                fnd::UrlOpener::openUrl(*url);
        });
}

namespace DetectedTextActions {

std::shared_ptr<CustomActionSheetAction>
customActionSheetActionForInstanceCountOfType(const fnd::TextCheckingResult& result, qsizetype count) {
    QString title;
    CustomActionSheetAction::Handler handler;
    if (!result.addressComponents.isEmpty()) {
        const QString address = TextCheckingResultAddresses::toAddressString(result);
        const std::optional<fnd::Url> maps = URLUtils::appleMapUrlForLocation(address);
        if (maps && fnd::UrlOpener::canOpenUrl(*maps)) {
            title = count == 1 ? fnd::localized(QStringLiteral("Open In Maps")) : address;
            handler = [url = *maps](CustomActionSheetAction&) { fnd::UrlOpener::openUrl(url); };
        }
    }
    // The phone number is tried only when the address branch set no title, for example because the
    // system cannot open the map URL.
    if (title.isEmpty() && !result.phoneNumber.isEmpty() && DeviceUtils::hasTelephonyCapabilities()) {
        static const QRegularExpression separators(QStringLiteral("[-() .]"));
        QString number = result.phoneNumber;
        // Only the dialled copy loses its separators: "(555) 010-99" is dialled as "55501099",
        // while the title below shows the number as it was detected.
        number.replace(separators, QString());
        const std::optional<fnd::Url> tel =
            fnd::Url::fromString(QStringLiteral("tel://") + ui::MessageComposer::escapeUrlTarget(number));
        if (tel) {
            title = fnd::localized(QStringLiteral("Call %@")).replace(u"%@"_qs, result.phoneNumber);
            handler = [url = *tel](CustomActionSheetAction&) { fnd::UrlOpener::openUrl(url); };
        }
    }
    // Only links of the schemes offered at once get a row: file: links never, other schemes ask
    // first when pressed (JavaScriptEventHandler).
    if (result.url && treatmentForUrl(*result.url) == Treatment::Offer) {
        const fnd::Url link = *result.url;
        // Schemes are compared without regard to case, so "MAILTO" is a mail link too.
        if (link.scheme().value_or(QString()).compare(u"mailto", Qt::CaseInsensitive) == 0) {
            // This replaces a title set above; when the link yields no address the title becomes
            // empty and the result gives no row.
            title = TextCheckingResultURLs::emailAddressFromURL(result).value_or(QString());
            handler = [link](CustomActionSheetAction&) {
                if (!WebViewRequestHandler::openMailToInCompose(link))
                    fnd::UrlOpener::openUrl(link);
            };
        } else if (fnd::UrlOpener::canOpenUrl(link)) {
            title = count == 1 ? fnd::localized(QStringLiteral("Open Link")) : link.absoluteString();
            handler = [link](CustomActionSheetAction&) { fnd::UrlOpener::openUrl(link); };
        }
    }
    if (title.isEmpty())
        return nullptr;
    return CustomActionSheetAction::actionWithTitle(title, CustomActionSheetAction::StyleDefault,
                                                    std::move(handler));
}

std::shared_ptr<CustomActionSheetAction> customActionSheetAction(const fnd::TextCheckingResult& result) {
    return customActionSheetActionForInstanceCountOfType(result, 1);
}

// Counting has to finish before the first row is built: the first of two links must already know
// that it shows its URL instead of "Open Link".
std::vector<std::shared_ptr<CustomActionSheetAction>>
customActionSheetActions(const std::vector<fnd::TextCheckingResult>& results) {
    qsizetype addresses = 0, links = 0, phones = 0;
    for (const auto& result : results) {
        switch (detectedKind(result)) {
        case DetectedKind::Address:
            ++addresses;
            break;
        case DetectedKind::Link:
            ++links;
            break;
        case DetectedKind::Phone:
            ++phones;
            break;
        case DetectedKind::None:
            break;
        }
    }
    std::vector<std::shared_ptr<CustomActionSheetAction>> actions;
    for (const auto& result : results) {
        qsizetype count = 0;
        switch (detectedKind(result)) {
        case DetectedKind::Address:
            count = addresses;
            break;
        case DetectedKind::Link:
            count = links;
            break;
        case DetectedKind::Phone:
            count = phones;
            break;
        case DetectedKind::None:
            continue;
        }
        // A result that gives no row has still been counted, so when one of two links is dropped
        // here the other keeps its URL as title.
        if (auto action = customActionSheetActionForInstanceCountOfType(result, count))
            actions.push_back(std::move(action));
    }
    return actions;
}

} // namespace DetectedTextActions
