// Driving the compose screen's editor page with real keys and answering its alerts, shared by the
// stand-in and real-server cases.
#pragma once

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RichTextEditor.h"

#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <gtest/gtest.h>

namespace compose_driving {

using namespace Qt::StringLiterals;

// Typing into the editor page: a tap on the body's first line (just below the header's room, where
// a new message's text goes above its signature), the editable element focused, then key presses to
// the page's widget.
// `placeCaret`, when given, is the page's script that puts the caret where the keys go.
inline void typeIntoEditor(RichTextEditor& page, const QString& text, const QString& placeCaret = QString()) {
    RichTextEditor* editor = &page;
    QWidget* target = editor->webView()->engineView()->focusProxy();
    ASSERT_NE(target, nullptr);

    // The screen appends its opening (the signature) to the page once the page has loaded: keys
    // typed before it arrives can be lost on a loaded machine.
    testsupport::waitUntil([&] { return !editor->editorHTMLContent().isEmpty(); }, 10.0);
    QApplication::setActiveWindow(target->window());
    // The editable element fills the page: a tap further down would put the caret after the
    // signature, as it does for a person. Not when the caret is placed by a script: the page takes
    // the tap in its own time, and a tap taken after the script would move the caret back.
    ui::WebEngineView* web = editor->webView();
    if (placeCaret.isEmpty()) {
        const QPointF firstLine(web->bounds().center().x(),
                                std::min(editor->contentInset().top() + 10, web->bounds().height() - 10));
        uitest::tapAt(*web->window(), web->convertPointToView(firstLine, nullptr));
    }
    editor->focusWebView();
    target->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testsupport::waitUntil([&] { return target->hasFocus(); }, 10.0))
        << "focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
        << " active: " << (QApplication::activeWindow() ? "yes" : "no");
    // Asked again while it is not focused: on a loaded machine the first request can reach the
    // page before its editor is there. The page itself must have the focus too (the widget's
    // focus reaches the page's process later): keys that come before it are dropped.
    const auto focusInPage = [&] {
        return editor->webView()->stringByEvaluatingJavaScriptFromString(
                   u"(document.hasFocus() && document.activeElement ? document.activeElement.id : '')"_s) ==
               u"tovrinContentEditor"_s;
    };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (focusInPage())
                return true;
            editor->focusWebView();
            if (!target->hasFocus())
                target->setFocus(Qt::MouseFocusReason);
            return false;
        },
        20.0));
    if (!placeCaret.isEmpty())
        editor->webView()->stringByEvaluatingJavaScriptFromString(placeCaret);
    const auto typedInPage = [&] {
        return editor->editorHTMLContent().replace(u"&nbsp;"_s, u" "_s).contains(text.toHtmlEscaped());
    };
    uitest::typeText(target, text);
    // On a loaded machine the keys can all go before the page's editor takes them: when not one
    // of them arrived, the editor is focused and they are typed once more.
    if (!testsupport::waitUntil(typedInPage, 20.0) &&
        !editor->editorHTMLContent().contains(text.left(3).toHtmlEscaped())) {
        target->clearFocus();
        target->setFocus(Qt::MouseFocusReason);
        editor->focusWebView();
        testsupport::waitUntil(focusInPage, 20.0);
        uitest::typeText(target, text);
    }
    ASSERT_TRUE(testsupport::waitUntil(typedInPage, 20.0)) << editor->editorHTMLContent().toStdString();
}

// Typing into the compose screen's editor page.
inline void typeIntoEditor(NewMessageViewController& screen, const QString& text,
                           const QString& placeCaret = QString()) {
    ASSERT_NE(screen.richTextEditor(), nullptr);
    typeIntoEditor(*screen.richTextEditor(), text, placeCaret);
}

// The alert at the end of the root's presentation chain, null when none is shown.
inline ui::AlertController* shownAlert(ui::ViewController& root) {
    ui::ViewController* top = &root;
    while (top->presentedViewController())
        top = top->presentedViewController();
    return dynamic_cast<ui::AlertController*>(top);
}

// Waits for an alert to settle, checks its title and message, and taps its action `tap`.
inline void answerAlert(ui::Window& window, ui::ViewController& root, const QString& title,
                        const QString& message, const QString& tap, const QString& screenshot = QString()) {
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            alert = shownAlert(root);
            return alert && ui::Animation::runningCount() == 0;
        },
        10.0))
        << "no alert " << title.toStdString();
    window.layoutIfNeeded();
    EXPECT_EQ(alert->title(), title);
    EXPECT_EQ(alert->message(), message);
    if (!screenshot.isEmpty())
        uitest::saveScreenshot(window, screenshot);
    for (const auto& action : alert->actions())
        if (action->title() == tap) {
            ui::Button* button = alert->buttonForAction(*action);
            ASSERT_NE(button, nullptr);
            uitest::tap(*button);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return shownAlert(root) != alert && ui::Animation::runningCount() == 0; }, 10.0));
            return;
        }
    FAIL() << "no action " << tap.toStdString() << " in " << title.toStdString();
}

} // namespace compose_driving
