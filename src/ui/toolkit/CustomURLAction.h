// Labelled links and detected text as action sheet rows.
//
// CustomURLAction is a link shown under a label (the contact screen's FaceTime rows): its row opens
// the link with the system unless its permission test answers false.
//
// DetectedTextActions turns what a data detector found in a text into rows: a street address opens
// in maps ("Open In Maps", or the address itself when the text holds several), a phone number is
// called ("Call %@", only on a device that can place calls), a mail link opens the compose screen
// (titled with the bare address), any other link of a scheme offered at once (http, https, sms, the
// application's own; see JavaScriptEventHandler.h) opens with the system ("Open Link", or the link
// itself when the text holds several); file: links and other schemes get no row. A result the
// system could not act on gives no row. Main thread only.
#pragma once

#include "platform/foundation/TextCheckingResult.h"
#include "ui/toolkit/CustomActionSheetAction.h"

#include <functional>
#include <memory>
#include <vector>

class CustomURLAction : public std::enable_shared_from_this<CustomURLAction> {
public:
    QString urlLabel;
    QString urlString;
    // Optional permission test, asked when the row is chosen.
    std::function<bool()> policyBlock;

    // A default-style row titled with the label; the URL is made from urlString now.
    std::shared_ptr<CustomActionSheetAction> customActionSheetAction();
};

namespace DetectedTextActions {
// The row for one result; `count` is how many results of its kind the text holds. Null when the
// result gives none.
std::shared_ptr<CustomActionSheetAction>
customActionSheetActionForInstanceCountOfType(const fnd::TextCheckingResult& result, qsizetype count);
std::shared_ptr<CustomActionSheetAction> customActionSheetAction(const fnd::TextCheckingResult& result);
// The rows of all results, in order, each counted among the results of its kind.
std::vector<std::shared_ptr<CustomActionSheetAction>>
customActionSheetActions(const std::vector<fnd::TextCheckingResult>& results);
} // namespace DetectedTextActions
