/*
 * Turns the addresses detected in one short text into actions, then runs a lone action or hands a
 * sheet to the delegate. Both gestures detect matches afresh from the stored text, build a list of
 * actions and end in showOrRun; they differ in how a match becomes an action. Handlers of
 * long-press actions lead back into show() through a weak reference, so they do nothing once the
 * handler is gone. The handler must be owned by a shared pointer for that reference to work.
 */
#include "ui/toolkit/TextCheckingActionHandler.h"

#include "platform/foundation/DataDetector.h"
#include "platform/foundation/UrlOpener.h"
#include "ui/toolkit/CustomActionSheetFactory.h"
#include "ui/toolkit/CustomURLAction.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/JavaScriptEventHandler.h"
#include "util/TextCheckingResultAddresses.h"
#include "util/TextCheckingResultURLs.h"
#include "util/URLUtils.h"

#include <QtCore/QRegularExpression>

std::shared_ptr<TextCheckingActionHandler> TextCheckingActionHandler::handlerWithAddressText(
    const QString& text, std::weak_ptr<TextCheckingActionHandlerProtocol> showActionSheetDelegate,
    std::weak_ptr<CustomActionSheetMessageComposeProtocol> messageComposeDelegate) {
    // The constructor is private, which rules out std::make_shared. Creating the shared pointer
    // here is also what makes weak_from_this() usable later.
    std::shared_ptr<TextCheckingActionHandler> handler(new TextCheckingActionHandler());
    handler->locationAddress_ = text;
    handler->showActionSheetDelegate_ = std::move(showActionSheetDelegate);
    handler->messageComposeDelegate_ = std::move(messageComposeDelegate);
    return handler;
}

std::vector<fnd::TextCheckingResult>
TextCheckingActionHandler::locationMatchesForString(const QString& text) {
    std::vector<fnd::TextCheckingResult> matches;
    for (const fnd::Range& range : fnd::DataDetector::streetAddressRanges(text)) {
        fnd::TextCheckingResult match;
        match.resultType = fnd::TextCheckingResult::Type::Address;
        match.range = range;
        // A range of location 8 and length 13 in "Meet at 1 Main Street" stores "1 Main Street".
        // The type, the range and this one component are what gets filled in; the later steps read
        // the address from the component.
        match.addressComponents.insert(QString::fromUtf16(fnd::kTextCheckingStreetKey),
                                       text.mid(range.location, range.length));
        matches.push_back(std::move(match));
    }
    return matches;
}

bool TextCheckingActionHandler::hasLocationActions() const {
    // Asks about the rows a tap would offer; the long-press actions are built differently and are
    // not consulted.
    return !DetectedTextActions::customActionSheetActions(locationMatchesForString(locationAddress_)).empty();
}

std::shared_ptr<CustomActionSheet>
TextCheckingActionHandler::buildCustomActionSheetWithLocationActions(const std::vector<ActionPtr>& actions) {
    // Null is the signal for exactly one action, which showOrRun then runs directly. An empty list
    // passes this test and gives a sheet without rows.
    if (actions.size() == 1)
        return nullptr;
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    for (const ActionPtr& action : actions)
        sheet->addAction(action);
    return sheet;
}

void TextCheckingActionHandler::show(const std::shared_ptr<CustomActionSheet>& sheet) {
    // The delegate is held weakly, so a sheet requested after it has gone is dropped silently, as
    // is a null sheet.
    if (auto delegate = showActionSheetDelegate_.lock(); delegate && sheet)
        delegate->textCheckingActionHandlerShowActionSheetForAddressActions(*this, sheet);
}

void TextCheckingActionHandler::showOrRun(const std::vector<ActionPtr>& actions) {
    if (const auto sheet = buildCustomActionSheetWithLocationActions(actions)) {
        show(sheet);
        return;
    }
    // A null sheet means the list has exactly one element, so front() is valid here without a
    // further size check.
    const ActionPtr& single = actions.front();
    if (single->handler)
        single->handler(*single);
}

void TextCheckingActionHandler::performSingleTapAction() {
    showOrRun(DetectedTextActions::customActionSheetActions(locationMatchesForString(locationAddress_)));
}

void TextCheckingActionHandler::performLongTapAction() {
    std::vector<ActionPtr> actions;
    // Matches without a usable action are left out before the count is looked at: of two matches
    // with one usable, the remaining action runs at once instead of appearing in a sheet.
    for (const auto& match : locationMatchesForString(locationAddress_))
        if (ActionPtr action = customLongTapActionForDataMatch(match))
            actions.push_back(std::move(action));
    showOrRun(actions);
}

TextCheckingActionHandler::ActionPtr
TextCheckingActionHandler::customLongTapActionForDataMatch(const fnd::TextCheckingResult& match) {
    std::weak_ptr<TextCheckingActionHandler> weak = weak_from_this();
    QString title;
    CustomActionSheetAction::Handler handler;
    // The title doubles as the success mark: it stays empty unless a branch finds something the
    // device can act on, and an empty title yields no action at the end.
    if (!match.addressComponents.isEmpty()) {
        const QString address = TextCheckingResultAddresses::toAddressString(match);
        const std::optional<fnd::Url> maps = URLUtils::appleMapUrlForLocation(address);
        if (maps && fnd::UrlOpener::canOpenUrl(*maps)) {
            title = address;
            handler = [weak, address](CustomActionSheetAction&) {
                if (auto self = weak.lock())
                    self->show(CustomActionSheetFactory::actionSheetForMapLocation(address));
            };
        }
    }
    if (title.isEmpty() && !match.phoneNumber.isEmpty() && DeviceUtils::hasTelephonyCapabilities()) {
        static const QRegularExpression separators(QStringLiteral("[-() .]"));
        QString number = match.phoneNumber;
        // Strips the punctuation of a written number for dialling, while the title keeps it as
        // written: "(01) 23-45.6" is dialled as "0123456". A leading plus sign is not in the set
        // and survives.
        number.replace(separators, QString());
        title = match.phoneNumber;
        handler = [weak, number](CustomActionSheetAction&) {
            // The handler may run long after this method has returned, so the owner is looked up
            // at that moment, and the compose delegate along with it.
            auto self = weak.lock();
            const auto tel = fnd::Url::fromString(QStringLiteral("tel://") + number);
            if (self && tel)
                self->show(CustomActionSheetFactory::customActionSheetForURL(
                    *tel, number, self->messageComposeDelegate_.lock()));
        };
    }
    if (match.url) {
        const fnd::Url link = *match.url;
        // A mail link is titled with its bare address and is not put to canOpenUrl. If no address
        // can be read from it, the title ends up empty and the match gives no action.
        if (link.scheme().value_or(QString()).compare(u"mailto", Qt::CaseInsensitive) == 0)
            title = TextCheckingResultURLs::emailAddressFromURL(match).value_or(QString());
        else if (fnd::UrlOpener::canOpenUrl(link))
            title = link.absoluteString();
        if (!title.isEmpty()) {
            handler = [weak, link](CustomActionSheetAction&) {
                if (auto self = weak.lock())
                    self->show(DetectedTextActions::actionSheetForContentLink(
                        link, link.absoluteString(), self->messageComposeDelegate_.lock()));
            };
        }
    }
    if (title.isEmpty())
        return nullptr;
    return CustomActionSheetAction::actionWithTitle(title, CustomActionSheetAction::StyleDefault,
                                                    std::move(handler));
}
