// Scripts that read attributes of a body shown in a page, for evaluateJavaScript in the
// application's own script world. They rest on the bundle script "stylefunctions", which defines
// getBodyBackgroundColorUsingAttributeOrComputedStyle() (the body's background colour from its
// computed style, else its bgcolor attribute; "" when it has none) and
// getStyleWithNameForElement(element, name) (the element's inline style of that name, else its
// computed one). Names put into a script are written as JavaScript string literals.
#pragma once

#include <QtCore/QString>

class JSCodeFactory {
public:
    // "stylefunctions" followed by a call of getBodyBackgroundColorUsingAttributeOrComputedStyle();
    // read from the bundle once.
    static QString codeForExtractingBodyBackgroundColorUsingStyleOrAttribute();
    // document.body.getAttribute(name).
    static QString codeForExtractingBodyAttributeWithName(const QString& name);
    // getStyleWithNameForElement(document.body, name), then the whole "stylefunctions" script
    // (function declarations are hoisted), read from the bundle on each call.
    static QString codeForExtractingBodyInlineStyleAttributeWithName(const QString& name);
};
