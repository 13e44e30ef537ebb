// The actions for a short plain text such as the location of a meeting: what the data detector
// finds in it (fnd::DataDetector; at present street addresses) becomes rows of the application's
// action sheet (DetectedTextActions, CustomURLAction.h).
//
// - A tap (performSingleTapAction) takes one row per match: with one row it runs that row at once,
//   with several it asks the delegate to show them in a sheet.
// - A long press (performLongTapAction) takes a richer action per match: an address titled with
//   itself that shows the map sheet (CustomActionSheetFactory::actionSheetForMapLocation), a phone
//   number (on a device that can place calls) or a link titled with itself that shows the link's
//   sheet; one runs at once, several go into a sheet, none gives an empty sheet.
// The actions hold the handler weakly. Main thread only.
#pragma once

#include "platform/foundation/TextCheckingResult.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <memory>
#include <vector>

class TextCheckingActionHandler;

class TextCheckingActionHandlerProtocol {
public:
    virtual ~TextCheckingActionHandlerProtocol() = default;
    virtual void textCheckingActionHandlerShowActionSheetForAddressActions(
        TextCheckingActionHandler& handler, const std::shared_ptr<CustomActionSheet>& sheet) = 0;
};

class TextCheckingActionHandler : public std::enable_shared_from_this<TextCheckingActionHandler> {
public:
    using ActionPtr = std::shared_ptr<CustomActionSheetAction>;

    static std::shared_ptr<TextCheckingActionHandler>
    handlerWithAddressText(const QString& text,
                           std::weak_ptr<TextCheckingActionHandlerProtocol> showActionSheetDelegate,
                           std::weak_ptr<CustomActionSheetMessageComposeProtocol> messageComposeDelegate);

    QString locationAddress() const { return locationAddress_; }

    // What the detector finds in the text, in text order.
    static std::vector<fnd::TextCheckingResult> locationMatchesForString(const QString& text);
    bool hasLocationActions() const;
    void performSingleTapAction();
    void performLongTapAction();
    // One action: no sheet; several: a sheet with them in order; none: an empty sheet.
    static std::shared_ptr<CustomActionSheet>
    buildCustomActionSheetWithLocationActions(const std::vector<ActionPtr>& actions);
    ActionPtr customLongTapActionForDataMatch(const fnd::TextCheckingResult& match);

private:
    TextCheckingActionHandler() = default;
    void showOrRun(const std::vector<ActionPtr>& actions);
    void show(const std::shared_ptr<CustomActionSheet>& sheet);

    QString locationAddress_;
    std::weak_ptr<TextCheckingActionHandlerProtocol> showActionSheetDelegate_;
    std::weak_ptr<CustomActionSheetMessageComposeProtocol> messageComposeDelegate_;
};
