// The look checks of web views, beside those of LayoutChecks.h, for the faults a person sees in a
// page's part of a screenshot: a page wider than its view (scroll bars on both axes, text out of
// sight at the side), a page zoomed past the text-size table (its text larger than the user's
// setting makes it), and a view left blank where its page holds text (a frame not drawn yet, or
// never). Each finding names the web view (its accessibility identifier, else "web view") and its
// frame in window points.
//
// Only views whose engine runs scripts are read (ui::WebView::runsScripts: the Chromium engine);
// the light engine draws synchronously and its pages are the diagnostics reports. A page answers one
// script of its own kind (the application's world beside outside content), which reads and changes
// nothing.
//
// Wider than its view: the document's scroll width past its client width. Content laid out wider by
// its author (a box wider than its container: a picture, a table, a block of a fixed width, never a
// form control, whose width follows the text) keeps that width at the view's own scale, as mail
// bodies, notes, previews and the quotes in the editor do; zoomed in above 1 it is a finding too.
// Text that runs out (a long word, a line that does not wrap) is always one.
//
// Zoomed past the text-size table: the view's zoom (its width over the page's in CSS pixels) times
// the root's text size over the engine's 16 pixels, above the table's percentage (300 at the
// largest text size, 100 at the default; other sizes lie between, under the largest's bound). At
// the largest text size a page that holds text and keeps that scale at 1 has not grown its text.
//
// Blank: the first lines of visible text the page holds in its viewport (visible, not transparent,
// not in the colour of their background), mapped into the window; the first one that nothing covers
// must not be a single colour in the window's snapshot.
#pragma once

#include "LayoutChecks.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <vector>

namespace uitest {

// What a page says of itself for the checks.
struct WebPageReading {
    bool answered = false;
    // In CSS pixels: the layout viewport's width (the view's width over its zoom), and the
    // document's scroll and client widths.
    double innerWidth = 0;
    double scrollWidth = 0;
    double clientWidth = 0;
    // The computed text size of the root element, in CSS pixels.
    double rootFontPixels = 16;
    // The document's width past the view comes from a box its author made wider than its container.
    bool authorWide = false;
    // The first lines of visible text inside the viewport, in CSS pixels of the viewport.
    struct Text {
        QRectF rect;
        QString text;
    };
    std::vector<Text> texts;
};

namespace webchecks {

inline const QString& readingScript() {
    static const QString script = QStringLiteral(R"((function () {
  var root = document.scrollingElement || document.documentElement;
  if (!root) return '';
  var vw = window.innerWidth, vh = window.innerHeight, cw = root.clientWidth;
  var answer = {innerWidth: vw, scrollWidth: root.scrollWidth, clientWidth: cw,
                rootFont: parseFloat(getComputedStyle(document.documentElement).fontSize) || 16,
                authorWide: false, texts: []};
  var controls = {INPUT: 1, SELECT: 1, TEXTAREA: 1, BUTTON: 1};
  if (answer.scrollWidth > cw + 1) {
    var all = document.getElementsByTagName('*');
    for (var i = 0; i < all.length && i < 5000 && !answer.authorWide; ++i) {
      var e = all[i];
      if (controls[e.tagName]) continue;
      var r = e.getBoundingClientRect();
      if (r.right + window.scrollX <= cw + 1 && r.left + window.scrollX >= -1) continue;
      if (getComputedStyle(e).display === 'inline') continue;
      var p = e.parentElement;
      if (p && e.offsetWidth > p.clientWidth + 1 && !controls[p.tagName]) answer.authorWide = true;
    }
  }
  function alpha(c) {
    var m = /rgba?\(([^)]*)\)/.exec(c);
    if (!m) return 1;
    var parts = m[1].split(',');
    return parts.length > 3 ? parseFloat(parts[3]) : 1;
  }
  function background(e) {
    for (; e; e = e.parentElement) {
      var c = getComputedStyle(e).backgroundColor;
      if (alpha(c) > 0.5) return c;
    }
    return 'rgb(255, 255, 255)';
  }
  function seen(e) {
    for (; e; e = e.parentElement)
      if (parseFloat(getComputedStyle(e).opacity) < 0.05) return false;
    return true;
  }
  var walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT);
  var node, visited = 0;
  while ((node = walker.nextNode()) && visited < 3000 && answer.texts.length < 6) {
    ++visited;
    if (!node.data.trim()) continue;
    var e = node.parentElement;
    if (!e) continue;
    var s = getComputedStyle(e);
    if (s.visibility !== 'visible' || alpha(s.color) < 0.3 || s.color === background(e) || !seen(e)) continue;
    var range = document.createRange();
    range.selectNodeContents(node);
    var rects = range.getClientRects();
    for (var k = 0; k < rects.length; ++k) {
      var q = rects[k];
      var l = Math.max(0, q.left), t = Math.max(0, q.top);
      var w = Math.min(vw, q.right) - l, h = Math.min(vh, q.bottom) - t;
      if (w >= 3 && h >= 6) { answer.texts.push([l, t, w, h, node.data.trim().slice(0, 40)]); break; }
    }
  }
  return JSON.stringify(answer);
})())");
    return script;
}

// The web views of the window that are shown and run scripts.
inline std::vector<ui::WebView*> shownWebViews(ui::Window& window) {
    std::vector<ui::WebView*> views;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (auto* view = dynamic_cast<ui::WebView*>(widget);
            view && view->runsScripts() && detail::isShown(*view, window))
            views.push_back(view);
    return views;
}

inline QString nameOf(ui::WebView& view) {
    return view.accessibilityIdentifier().isEmpty() ? QStringLiteral("web view")
                                                    : view.accessibilityIdentifier();
}

// The part of `rect` (window points) that the view's ancestors and the window leave visible.
inline QRectF visibleInWindow(ui::View& view, ui::Window& window, QRectF rect) {
    for (QWidget* above = &view; above && above != &window; above = above->parentWidget())
        rect &= QRectF(QPointF(above->mapTo(&window, QPoint(0, 0))), QSizeF(above->size()));
    return rect & QRectF(QPointF(), QSizeF(window.size()));
}

// Whether the snapshot shows a single colour over the rectangle (window points).
inline bool singleColour(const QImage& snapshot, const QRectF& rect) {
    const double ratio = snapshot.devicePixelRatio();
    const QRect pixels =
        QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & snapshot.rect();
    if (pixels.isEmpty())
        return false;
    const QRgb first = snapshot.pixel(pixels.topLeft());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = snapshot.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(first)) > 6 || std::abs(qGreen(pixel) - qGreen(first)) > 6 ||
                std::abs(qBlue(pixel) - qBlue(first)) > 6)
                return false;
        }
    return true;
}

// The table's percentage at the current text size, as a factor (see above).
inline double textSizeBound() {
    const QString category = ui::Application::sharedApplication().preferredContentSizeCategory();
    return category == QString::fromUtf16(ui::kContentSizeCategoryLarge) ? 1.0 : 3.0;
}

} // namespace webchecks

// Reads the page of the view (waiting for its answer); `answered` false when it gave none.
inline WebPageReading readWebPage(ui::WebView& view) {
    WebPageReading page;
    const QJsonObject answer =
        QJsonDocument::fromJson(
            view.stringByEvaluatingJavaScriptFromString(webchecks::readingScript()).toUtf8())
            .object();
    if (answer.isEmpty())
        return page;
    page.answered = true;
    page.innerWidth = answer.value(u"innerWidth").toDouble();
    page.scrollWidth = answer.value(u"scrollWidth").toDouble();
    page.clientWidth = answer.value(u"clientWidth").toDouble();
    page.rootFontPixels = answer.value(u"rootFont").toDouble(16);
    page.authorWide = answer.value(u"authorWide").toBool();
    for (const QJsonValue& text : answer.value(u"texts").toArray()) {
        const QJsonArray line = text.toArray();
        page.texts.push_back({QRectF(line.at(0).toDouble(), line.at(1).toDouble(), line.at(2).toDouble(),
                                     line.at(3).toDouble()),
                              line.at(4).toString()});
    }
    return page;
}

// The findings of one web view of the window, from its page's reading and the window's snapshot.
inline std::vector<LayoutFinding> webPageFindings(ui::WebView& view, ui::Window& window,
                                                  const WebPageReading& page, const QImage& snapshot) {
    std::vector<LayoutFinding> findings;
    if (!page.answered || page.innerWidth <= 0)
        return findings;
    const QRectF frame = detail::rectInWindow(view, view.bounds(), window);
    const QString name = webchecks::nameOf(view);
    const double zoom = view.bounds().width() / page.innerWidth;
    const double scale = zoom * page.rootFontPixels / 16.0;
    if (scale > webchecks::textSizeBound() + 0.02)
        findings.push_back({name, frame,
                            QStringLiteral("a page zoomed past the text-size table (%1 times, the table "
                                           "gives %2 at this text size)")
                                .arg(scale, 0, 'f', 2)
                                .arg(webchecks::textSizeBound(), 0, 'f', 2)});
    if (detail::atLargestTextSize() && scale <= 1.01 && !page.texts.empty())
        findings.push_back(
            {name, frame,
             QStringLiteral("a page whose text keeps its default size at the largest text size")});
    const bool authorsWidth = page.authorWide && zoom <= 1.01;
    if (page.scrollWidth > page.clientWidth + 1 && !authorsWidth)
        findings.push_back({name, frame,
                            QStringLiteral("a page wider than its web view (%1 of %2 CSS pixels)")
                                .arg(page.scrollWidth)
                                .arg(page.clientWidth)});
    for (const WebPageReading::Text& text : page.texts) {
        const QRectF line = webchecks::visibleInWindow(
            view, window, QRectF(frame.topLeft() + text.rect.topLeft() * zoom, text.rect.size() * zoom));
        if (line.width() < 2 || line.height() < 4)
            continue;
        // Covered (a header riding over the page, a sheet over the screen): the next line.
        QWidget* hit = window.childAt(line.center().toPoint());
        if (!hit || (hit != &view && !view.isAncestorOf(hit)))
            continue;
        if (webchecks::singleColour(snapshot, line))
            findings.push_back(
                {name, frame,
                 QStringLiteral("a web view blank where its page holds text (\"%1\" at %2, %3)")
                     .arg(text.text)
                     .arg(line.x())
                     .arg(line.y())});
        break;
    }
    return findings;
}

// The findings of every shown web view of the window against its snapshot.
inline std::vector<LayoutFinding> webPageFindings(ui::Window& window, const QImage& snapshot) {
    std::vector<LayoutFinding> findings;
    for (ui::WebView* view : webchecks::shownWebViews(window)) {
        const auto more = webPageFindings(*view, window, readWebPage(*view), snapshot);
        findings.insert(findings.end(), more.begin(), more.end());
    }
    return findings;
}

// ---- The application's look of a page ----
//
// What the tests of pages that take the application's page style (WebViewUtils::applicationPageStyle)
// read: whether the text of the element `selector` names shows in the application's face (it
// measures as wide as in TeX Gyre Heros, the face installed for it, and not as in DejaVu Sans, the
// engine's own default), its colour and the first link's, and the width of a scroll bar in the page.
// Probe elements are added for the reading and taken away.
struct PageLook {
    bool answered = false;
    bool applicationFace = false;
    QString textColour;
    QString linkColour;
    double scrollBarWidth = -1;
};

inline PageLook pageLook(ui::WebView& view, const QString& selector) {
    const QString script =
        QStringLiteral(R"((function (selector) {
  var e = document.querySelector(selector);
  if (!e || !document.body) return '';
  var style = getComputedStyle(e);
  function width(family) {
    var probe = document.createElement('span');
    probe.textContent = (e.textContent.trim() || 'Mmmm').slice(0, 60);
    probe.style.cssText = 'position: absolute; visibility: hidden; white-space: nowrap; font-size: ' +
        style.fontSize + '; font-weight: ' + style.fontWeight + '; font-style: ' + style.fontStyle;
    probe.style.fontFamily = family;
    document.body.appendChild(probe);
    var measured = probe.getBoundingClientRect().width;
    probe.remove();
    return measured;
  }
  var own = width(style.fontFamily), heros = width('TeX Gyre Heros'), dejavu = width('DejaVu Sans');
  var scroller = document.createElement('div');
  scroller.style.cssText = 'position: absolute; top: 0; left: 0; width: 100px; height: 40px; overflow: scroll; visibility: hidden';
  document.body.appendChild(scroller);
  var bar = scroller.offsetWidth - scroller.clientWidth;
  scroller.remove();
  var link = document.querySelector('a');
  return JSON.stringify({face: Math.abs(own - heros) < 0.5 && Math.abs(heros - dejavu) > 0.5,
                         colour: style.color, link: link ? getComputedStyle(link).color : '', bar: bar});
})(%1))")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    const QJsonObject answer =
        QJsonDocument::fromJson(view.stringByEvaluatingJavaScriptFromString(script).toUtf8()).object();
    PageLook look;
    if (answer.isEmpty())
        return look;
    look.answered = true;
    look.applicationFace = answer.value(u"face").toBool();
    look.textColour = answer.value(u"colour").toString();
    look.linkColour = answer.value(u"link").toString();
    look.scrollBarWidth = answer.value(u"bar").toDouble(-1);
    return look;
}

} // namespace uitest
