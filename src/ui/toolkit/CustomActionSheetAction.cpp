/*
 * Builds the rows of the action sheet. The ready-made rows differ only in title, style and
 * handler, and pass through actionWithTitle, which leaves fields it does not set at the defaults
 * of the class. Their handlers do nothing until the sheet runs them, so each one carries its own
 * copy of the text or link it needs.
 */
#include "ui/toolkit/CustomActionSheetAction.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UrlOpener.h"
#include "ui/toolkit/DeviceUtils.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

std::shared_ptr<CustomActionSheetAction>
CustomActionSheetAction::actionWithTitle(const QString& title, int style, Handler handler) {
    auto action = std::make_shared<CustomActionSheetAction>();
    action->title = title;
    action->style = style;
    action->handler = std::move(handler);
    // Set for each new row, so a caller who wants another way of leaving changes the flag after
    // this call, before showing the sheet.
    action->animateDismiss = DeviceUtils::iPhone();
    return action;
}

std::shared_ptr<CustomActionSheetAction> CustomActionSheetAction::cancelActionWithHandler(Handler handler) {
    return actionWithTitle(fnd::localized(QStringLiteral("Cancel")), StyleCancel, std::move(handler));
}

std::shared_ptr<CustomActionSheetAction> CustomActionSheetAction::copyActionForText(const QString& text) {
    return actionWithTitle(fnd::localized(QStringLiteral("Copy")), StyleDefault,
                           [text](CustomActionSheetAction&) { QGuiApplication::clipboard()->setText(text); });
}

std::shared_ptr<CustomActionSheetAction>
CustomActionSheetAction::copyActionForUrlTarget(const QString& link) {
    return actionWithTitle(fnd::localized(QStringLiteral("Copy Link")), StyleDefault,
                           [link](CustomActionSheetAction&) { QGuiApplication::clipboard()->setText(link); });
}

std::shared_ptr<CustomActionSheetAction> CustomActionSheetAction::openActionForURL(const QString& url) {
    return actionWithTitle(fnd::localized(QStringLiteral("Open")), StyleDefault,
                           [url](CustomActionSheetAction&) {
                               // The link is parsed when the row is chosen, not when it is built;
                               // text that gives no URL makes the choice do nothing.
                               if (auto parsed = fnd::Url::fromString(url))
                                   fnd::UrlOpener::openUrl(*parsed);
                           });
}
