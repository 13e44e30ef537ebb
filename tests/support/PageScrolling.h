// Checks of a web view whose native header rides above its page (WebEngineView riders): whether
// anything in the page scrolls a box of its own instead of the document, and a wait for the page's
// text to be drawn where the document now puts it (a page scrolled from native code is drawn a
// frame or more after its scroll position changed), so a screenshot shows header and page as they
// stand.
#pragma once

#include "ScreenHarness.h"
#include "platform/webengine/WebEngineView.h"

#include <QtCore/QStringList>

namespace uitest {

// The number of elements of the page, other than the document itself, that scroll a box of their
// own (as text).
inline QString innerScrollerCount(ui::WebEngineView& page) {
    return page.stringByEvaluatingJavaScriptFromString(
        QStringLiteral("String(Array.from(document.querySelectorAll('body, body *')).filter(e => {"
                       " const y = getComputedStyle(e).overflowY;"
                       " return (y === 'auto' || y === 'scroll') && e.scrollHeight > e.clientHeight + 1;"
                       " }).length)"));
}

// Waits until the first line of the page's text that starts inside the view is drawn there.
inline bool waitForPaintedFirstLine(ui::Window& window, ui::WebEngineView& page) {
    const QStringList line =
        page
            .stringByEvaluatingJavaScriptFromString(QStringLiteral(
                "(() => { const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                " for (let n = w.nextNode(); n; n = w.nextNode()) {"
                " if (!n.textContent.trim()) continue;"
                " const r = document.createRange(); r.selectNodeContents(n);"
                " for (const b of r.getClientRects())"
                " if (b.top >= 0 && b.height > 0) return b.top + ' ' + b.height; }"
                " return ''; })()"))
            .split(u' ');
    if (line.size() != 2)
        return false;
    const double zoom = page.zoomScale();
    const double top = page.convertPointToView(QPointF(0, line[0].toDouble() * zoom), nullptr).y();
    const double height = line[1].toDouble() * zoom;
    return waitForPaintedRows(window, top + 0.2 * height, top + 0.8 * height);
}

} // namespace uitest
