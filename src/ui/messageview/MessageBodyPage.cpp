/*
 * Builds the style element and the script for a message's page out of bundle texts.
 * headForMessagePage asks filledStylesheet for the sheet, which works on a copy of the cached
 * text, so the cached sheet keeps its markers for the next message. A body's colour has to pass
 * bodyAttributesFromDocumentAttributes before it reaches the sheet. The caches are function-local
 * statics, filled on first use.
 */
#include "ui/messageview/MessageBodyPage.h"

#include "logging/TvnLog.h"
#include "ui/toolkit/WebViewUtils.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace MessageBodyPage {

namespace {

// A text read from the bundle once (line feeds replaced when asked); an absent resource is logged
// and read again at the next use.
QString cachedBundleText(std::optional<QString>& cache, const QString& name, const QString& type,
                         bool oneLine = false) {
    // An empty optional means "not read yet", so a resource that was read but has no text is
    // cached too and not read again.
    if (!cache) {
        cache = WebViewUtils::bundleText(name, type);
        if (!cache)
            TVN_LOG(TVNLOG_ERROR, u"Failed to load the message page's resource %@", name + u'.' + type);
        else if (oneLine)
            cache->replace(u'\n', u' ');
    }
    return cache.value_or(QString());
}

} // namespace

QString cssForMessageView() {
    static std::optional<QString> css;
    return cachedBundleText(css, u"messageviewstyles"_s, u"css"_s, true);
}

QString javaScriptForMessageView() {
    static std::optional<QString> messageView;
    static std::optional<QString> dynamicType;
    const QString first = cachedBundleText(messageView, u"messageviewfunctions"_s, u"js"_s);
    const QString second = cachedBundleText(dynamicType, u"dynamicTypefunctions"_s, u"js"_s);
    // Tests for emptiness, so a resource that is present but has no text also yields no script at
    // all.
    if (first.isEmpty() || second.isEmpty())
        return {};
    return first + u'\n' + second;
}

std::optional<QString> bodyAttributesFromDocumentAttributes(
    const std::optional<messagebody::MessageLoader::DocumentAttributes>& attributes) {
    if (!attributes)
        return std::nullopt;
    const QString colour =
        attributes->value(messagebody::MessageLoader::DocumentAttributeBodyBackgroundColor).trimmed();
    // Anchored at both ends, so the whole value must fit: "#fff" and "rgb(1, 2, 3)" pass, "red;
    // margin: 0" fails at the semicolon. Only the form is checked; a word of 3 to 30 letters
    // passes as a name.
    static const QRegularExpression plainColour(
        u"^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{3,30}|(rgb|rgba|hsl|hsla)\\(\\s*[0-9.%,\\s/]+\\))$"_s);
    if (colour.isEmpty() || !plainColour.match(colour).hasMatch())
        return std::nullopt;
    return u"background-color: "_s + colour + u';';
}

QString filledStylesheet(unsigned textSizePercent,
                         const std::optional<messagebody::MessageLoader::DocumentAttributes>& attributes) {
    QString sheet = cssForMessageView();
    // With 120 the marker becomes "-webkit-text-size-adjust:120%; font-size:120%;": arg fills both
    // %1 places and leaves the bare percent signs.
    sheet.replace(QString::fromUtf16(kTextSizeInsertionPoint),
                  u"-webkit-text-size-adjust:%1%; font-size:%1%;"_s.arg(textSizePercent));
    // Without a declaration the marker stays in the sheet, where CSS reads it as a comment.
    if (const auto declaration = bodyAttributesFromDocumentAttributes(attributes))
        sheet.replace(QString::fromUtf16(kBodyStyleInsertionPoint), *declaration);
    return sheet;
}

QString headForMessagePage(unsigned textSizePercent,
                           const std::optional<messagebody::MessageLoader::DocumentAttributes>& attributes) {
    return u"<style>"_s + WebViewUtils::applicationPageStyle() +
           filledStylesheet(textSizePercent, attributes) + u"</style>"_s;
}

} // namespace MessageBodyPage
