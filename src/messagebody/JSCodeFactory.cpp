/*
 * Builds JavaScript source as strings, writing names in as quoted literals and adding the bundle's
 * style script where a call relies on its functions.
 */
#include "messagebody/JSCodeFactory.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Escaping.h"
#include "ui/toolkit/WebViewUtils.h"

using namespace Qt::StringLiterals;

namespace {

QString styleFunctions() {
    const auto text = WebViewUtils::bundleText(u"stylefunctions"_s, u"js"_s);
    // A script that cannot be loaded is only logged; callers get an empty string in its place.
    if (!text)
        TVN_LOG(TVNLOG_ERROR, u"Failed to load %@"_s, u"stylefunctions.js"_s);
    return text.value_or(QString());
}

} // namespace

QString JSCodeFactory::codeForExtractingBodyBackgroundColorUsingStyleOrAttribute() {
    static const QString code =
        styleFunctions() + u" getBodyBackgroundColorUsingAttributeOrComputedStyle();"_s;
    return code;
}

QString JSCodeFactory::codeForExtractingBodyAttributeWithName(const QString& name) {
    return u"document.body.getAttribute(%1);"_s.arg(fnd::javaScriptStringLiteral(name));
}

QString JSCodeFactory::codeForExtractingBodyInlineStyleAttributeWithName(const QString& name) {
    // One arg call fills both places in a single pass, so a "%2" within the name is not replaced
    // by the script.
    return u"getStyleWithNameForElement(document.body,%1); %2"_s.arg(fnd::javaScriptStringLiteral(name),
                                                                     styleFunctions());
}
