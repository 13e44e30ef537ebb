// What the meeting screens' tests share: the meeting-service stand-in routed for the HTTP layer and
// for the web engine (whose own network stack reads resolver rules given before it starts), and
// real clicks and keys into the elements of a page.
#pragma once

#include "MeetingPeer.h"
#include "ScreenHarness.h"
#include "SheetDriving.h"
#include "TestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/webengine/WebEngineView.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <functional>
#include <gtest/gtest.h>

namespace meetingscreens {

using namespace Qt::StringLiterals;
using meetingpeer::MeetingPeer;

// Routes the stand-in; the engine's resolver rules are set once, before the first web view.
inline void routeStandIn() {
    MeetingPeer& peer = MeetingPeer::shared();
    peer.route();
    static const bool engineRouted = [&] {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --host-resolver-rules=\"" + peer.webEngineHostRules().toUtf8() + "\"";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
        return true;
    }();
    (void)engineRouted;
}

// The centre of the first element the selector finds, in the page's widget coordinates, or nothing.
inline std::optional<QPoint> elementCentre(ui::WebEngineView& view, const QString& selector) {
    const QStringList box =
        view.stringByEvaluatingJavaScriptFromString(
                u"(function(){var e=document.querySelector(\"%1\");if(!e)return '';var "
                u"r=e.getBoundingClientRect();"
                "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()"_s.arg(selector))
            .split(u',');
    if (box.size() != 2)
        return std::nullopt;
    return QPoint(box[0].toInt(), box[1].toInt());
}

// A real click on the element.
inline void clickElement(ui::WebEngineView& view, const QString& selector) {
    const std::optional<QPoint> centre = elementCentre(view, selector);
    ASSERT_TRUE(centre) << selector.toStdString();
    QWidget* target = view.engineView()->focusProxy();
    ASSERT_NE(target, nullptr);
    QApplication::setActiveWindow(target->window());
    QTest::mouseClick(target, Qt::LeftButton, {}, *centre);
}

// A real click on the element, made again while `done` has not come about within a few seconds and
// the element is still on the page (at most `seconds` in all): on a loaded machine a click that
// reaches the page while it is still being put on screen can come to nothing. The caller checks
// `done` itself afterwards.
inline void clickUntil(ui::WebEngineView& view, const QString& selector, const std::function<bool()>& done,
                       double seconds = 20.0) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        clickElement(view, selector);
        if (testing::Test::HasFatalFailure() || testsupport::waitUntil(done, 3.0) ||
            elapsed.elapsed() > qint64(seconds * 1000) || !elementCentre(view, selector) || done())
            return;
    }
}

// Clicks into the field and types the text with real key presses, once the page has the focus there.
inline void typeIntoField(ui::WebEngineView& view, const QString& id, const QString& text) {
    QWidget* target = view.engineView()->focusProxy();
    ASSERT_NE(target, nullptr);
    const auto focused = [&] {
        return view.stringByEvaluatingJavaScriptFromString(
                   u"(document.hasFocus() && document.activeElement ? document.activeElement.id : '')"_s) ==
               id;
    };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (focused())
                return true;
            target->setFocus(Qt::MouseFocusReason);
            clickElement(view, u"#"_s + id);
            return false;
        },
        20.0))
        << id.toStdString();
    QTest::keyClicks(target, text);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return view.stringByEvaluatingJavaScriptFromString(
                       u"document.getElementById('%1').value"_s.arg(id)) == text;
        },
        10.0))
        << id.toStdString();
}

// A real tap on a bar item's button.
inline void tapItem(const std::shared_ptr<ui::BarButtonItem>& item) {
    ASSERT_TRUE(item);
    auto* button = dynamic_cast<ui::Button*>(item->barView().get());
    ASSERT_NE(button, nullptr);
    uitest::tap(*button);
}

// The top screen of the navigation controller presented last over `presenter` (presentations come
// from the root-most ancestor), null when it is no Screen.
template <typename Screen> std::shared_ptr<Screen> presentedScreen(ui::ViewController& presenter) {
    ui::ViewController* shown = nullptr;
    for (ui::ViewController* above = presenter.presentedViewController(); above;
         above = above->presentedViewController())
        shown = above;
    auto* navigation = dynamic_cast<ui::NavigationController*>(shown);
    if (!navigation || !navigation->topViewController())
        return nullptr;
    return std::dynamic_pointer_cast<Screen>(navigation->topViewController()->shared_from_this());
}

using uitest::tapSheetRow;
using uitest::visibleSheet;

} // namespace meetingscreens
