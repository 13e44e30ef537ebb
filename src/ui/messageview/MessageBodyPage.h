// The message view's page around a cleaned body: the style sheet that becomes the outside-content
// page's head, and the script that the message view defines in the page's application world once
// it has loaded.
//
// Bundle resources, read once per process (a read that fails is logged and tried again at the
// next use): "messageviewstyles.css" (line feeds become spaces, so the sheet is one line) with its
// two insertion points, "messageviewfunctions.js" followed by "dynamicTypefunctions.js".
//
// The background colour from the body's document attributes goes into the sheet only when it is a
// plain colour value (a name, a hex colour or an rgb/hsl function): nothing of a body can end the
// rule or the style element.
#pragma once

#include "messagebody/MessageLoader.h"

#include <QtCore/QString>
#include <optional>

namespace MessageBodyPage {

inline constexpr auto kTextSizeInsertionPoint = u"/*TEKUMAIL-DYNAMIC-TEXT-SIZE-INSERTION-POINT*/";
inline constexpr auto kBodyStyleInsertionPoint = u"/*TEKUMAIL-BODY-STYLE-INSERTION-POINT*/";

// The sheet as read (insertion points unfilled); empty when the bundle lacks it.
QString cssForMessageView();
// The message view's script and the text-size script joined; empty when the bundle lacks either.
QString javaScriptForMessageView();
// "background-color: <colour>;" from the attributes, when they hold a plain colour.
std::optional<QString> bodyAttributesFromDocumentAttributes(
    const std::optional<messagebody::MessageLoader::DocumentAttributes>& attributes);
// The sheet with the text-size percentage and the body's colour filled in.
QString filledStylesheet(unsigned textSizePercent,
                         const std::optional<messagebody::MessageLoader::DocumentAttributes>& attributes);
// The head of a message page: the application's page style (WebViewUtils::applicationPageStyle) and
// the filled sheet after it in a style element.
QString headForMessagePage(unsigned textSizePercent,
                           const std::optional<messagebody::MessageLoader::DocumentAttributes>& attributes);

} // namespace MessageBodyPage
