// The one harness of the screen tests: a window fixture with a root screen, the looks every screen
// is checked in (phone, tablet, right to left, largest text), and screenshots saved into one folder
// per test run. Touches and typing are the real Qt events of UiTestSupport.h (tap, drag, Finger,
// typeText); `activate` finds a control as a person does (by name or text, visible and uncovered)
// and taps it; the recording fakes of the injected services are in ServiceFakes.h.
//
// Screenshots go to $VESQUOR_SCREENSHOT_DIR when it is set (scripts/test.sh gives every run a
// folder of its own under build/test/screenshots/), else to build/test/screenshots/latest, which
// each run started by hand refreshes. A person looks at them; tests compare what they must.
#pragma once

#include "LayoutChecks.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "WebPageChecks.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

#ifndef VESQUOR_TEST_SCREENSHOT_ROOT
#define VESQUOR_TEST_SCREENSHOT_ROOT "screenshots"
#endif

namespace uitest {

// This run's screenshot folder (made on first use).
inline QString screenshotFolder() {
    const QString set = qEnvironmentVariable("VESQUOR_SCREENSHOT_DIR");
    const QString folder =
        !set.isEmpty()
            ? set
            : QDir(QStringLiteral(VESQUOR_TEST_SCREENSHOT_ROOT)).filePath(QStringLiteral("latest"));
    QDir().mkpath(folder);
    return folder;
}

// The look the application shows now, named as Look::name() names it ("phone", "tablet-rtl",
// "phone-largest-text" ...).
inline QString currentLookName() {
    QString text = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad
                       ? QStringLiteral("tablet")
                       : QStringLiteral("phone");
    if (ui::Application::sharedApplication().isRightToLeft())
        text += QStringLiteral("-rtl");
    if (ui::Application::sharedApplication().preferredContentSizeCategory() ==
        QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge))
        text += QStringLiteral("-largest-text");
    return text;
}

// One line of the run's "screenshots.jsonl" for the screenshot: its file, the test binary (the
// area), the case and the look, from which scripts/screenshot_index.py makes the run's index page.
// Lines of parallel test processes go in whole (one append each).
inline void recordScreenshot(const QString& file, const std::vector<LayoutFinding>& findings = {}) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QJsonObject entry{
        {QStringLiteral("file"), file},
        {QStringLiteral("area"),
         QFileInfo(QCoreApplication::applicationFilePath()).fileName().remove(QStringLiteral("test_"))},
        {QStringLiteral("test"), test
                                     ? QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                                   QString::fromUtf8(test->name()))
                                     : QString()},
        {QStringLiteral("look"), currentLookName()},
    };
    QJsonArray faults;
    for (const auto& finding : findings)
        faults.append(describe({finding}));
    if (!faults.isEmpty())
        entry.insert(QStringLiteral("findings"), faults);
    QFile index(QDir(screenshotFolder()).filePath(QStringLiteral("screenshots.jsonl")));
    if (index.open(QIODevice::Append | QIODevice::WriteOnly | QIODevice::Unbuffered))
        index.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

// ---- Saving, with the look checks on every snapshot path ----
//
// Every screenshot a case saves is checked, whatever made its picture: the window (saveScreenshot
// with a window), the application's window surface (with the surface), or a picture made otherwise
// (a snapshot, a grab of one view, a window with a menu composited over it): then every window shown
// now is checked as it is now. A finding fails the case (VESQUOR_LAYOUT_CHECKS=report only records
// it in the picture's line of the index, for looking through a run's findings at once). The window
// and surface forms first wait for their web views to draw what their pages hold now
// (waitForWebPages), so a picture of a page is never taken before its page is drawn.

namespace detail {

// Writes the image as "<name>.png" in the run's folder (a failed write fails the test) with its line
// of the index.
inline QImage writeScreenshot(const QImage& image, const QString& name,
                              const std::vector<LayoutFinding>& findings) {
    const QString file = name + QStringLiteral(".png");
    const QString path = QDir(screenshotFolder()).filePath(file);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    recordScreenshot(file, findings);
    return image;
}

inline void failOnFindings(const QString& name, const std::vector<LayoutFinding>& findings) {
    if (!findings.empty() && qEnvironmentVariable("VESQUOR_LAYOUT_CHECKS") != QStringLiteral("report"))
        ADD_FAILURE() << "look checks of " << name.toStdString() << ":\n" << describe(findings).toStdString();
}

// Two pictures of a view differ (a frame arrived between them).
inline bool differ(const QImage& a, const QImage& b) {
    return a.size() != b.size() ||
           a.convertToFormat(QImage::Format_ARGB32) != b.convertToFormat(QImage::Format_ARGB32);
}

// Asks the page for two animation frames and waits (at most `seconds`) until they have run: a frame
// of the page's document as it is now has been made. False when the page ran none (not drawn).
inline bool pageRanTwoFrames(ui::WebView& view, double seconds) {
    view.evaluateJavaScript(
        QStringLiteral("window.vesquorLookFrames = 0; requestAnimationFrame(function () {"
                       " requestAnimationFrame(function () { window.vesquorLookFrames = 2; });"
                       " }); true"),
        nullptr);
    return testsupport::waitUntil(
        [&] {
            return view.stringByEvaluatingJavaScriptFromString(
                       QStringLiteral("String(window.vesquorLookFrames)")) == QStringLiteral("2");
        },
        seconds);
}

} // namespace detail

// The windows shown now, back to front: the top-level ones and those in window surfaces.
inline std::vector<ui::Window*> shownWindows() {
    std::vector<ui::Window*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto* window = dynamic_cast<ui::Window*>(top))
            windows.push_back(window);
        else if (auto* surface = dynamic_cast<ui::WindowSurface*>(top))
            for (ui::Window* window : surface->windows())
                if (window->isVisible())
                    windows.push_back(window);
    }
    return windows;
}

// Waits (at most about `seconds` for each step) until the web views of the window show what their
// pages hold now: no page is still loading; each page has run two animation frames since asked and
// its view drew alike before and after such a round (a frame that was on its way has arrived); then
// no page that holds text is blank in the window (its first frame with its content). A page that
// runs no frames is left as it is.
inline void waitForWebPages(ui::Window& window, double seconds = 10) {
    window.layoutIfNeeded();
    const auto views = webchecks::shownWebViews(window);
    if (views.empty())
        return;
    // A page still loading is drawn once it has loaded (its frames before are the last page's).
    testsupport::waitUntil(
        [&] {
            return std::none_of(views.begin(), views.end(),
                                [](ui::WebView* view) { return view->isLoading(); });
        },
        seconds);
    for (ui::WebView* view : views) {
        QWidget* content = view->contentWidget();
        QImage before = content->grab().toImage();
        // A blinking caret may change every round: a few rounds at most.
        for (int round = 0; round < 4; ++round) {
            if (!detail::pageRanTwoFrames(*view, seconds / 4))
                break;
            const QImage after = content->grab().toImage();
            if (!detail::differ(before, after))
                break;
            before = after;
        }
    }
    testsupport::waitUntil(
        [&] {
            const QImage shot = window.snapshot();
            for (ui::WebView* view : views)
                for (const auto& finding : webPageFindings(*view, window, readWebPage(*view), shot))
                    if (finding.fault.startsWith(QStringLiteral("a web view blank")))
                        return false;
            return true;
        },
        seconds);
}

// The findings of every look check on the window as it is drawn in `snapshot`. A view wholly
// outside the window is out of a person's sight (a slide-out menu slid away, a window surface's
// layer whose panel is closed): what is found of it is left out.
inline std::vector<LayoutFinding> lookFindings(ui::Window& window, const QImage& snapshot) {
    std::vector<LayoutFinding> findings = layoutFindings(window);
    const auto web = webPageFindings(window, snapshot);
    findings.insert(findings.end(), web.begin(), web.end());
    const QRectF inside(QPointF(), QSizeF(window.size()));
    std::erase_if(findings, [&](const LayoutFinding& finding) { return !finding.frame.intersects(inside); });
    return findings;
}

// The shown windows of a window surface, back to front.
inline std::vector<ui::Window*> shownWindowsOf(const ui::WindowSurface& surface) {
    std::vector<ui::Window*> windows;
    for (ui::Window* window : surface.windows())
        if (window->isVisible())
            windows.push_back(window);
    return windows;
}

// The findings of every window shown now, each as it is drawn now, and of the controls floating over
// the windows below them in each window surface.
inline std::vector<LayoutFinding> lookFindingsOfShownWindows() {
    std::vector<LayoutFinding> findings;
    for (ui::Window* window : shownWindows()) {
        window->layoutIfNeeded();
        const auto more = lookFindings(*window, window->snapshot());
        findings.insert(findings.end(), more.begin(), more.end());
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* surface = dynamic_cast<ui::WindowSurface*>(top); surface && surface->isVisible()) {
            const auto floating = floatingControlFindings(shownWindowsOf(*surface), true);
            findings.insert(findings.end(), floating.begin(), floating.end());
        }
    return findings;
}

// Saves a picture made otherwise (see above) as "<name>.png" and returns it; the windows shown now
// are checked.
inline QImage saveScreenshot(const QImage& image, const QString& name) {
    const auto findings = lookFindingsOfShownWindows();
    detail::failOnFindings(name, findings);
    return detail::writeScreenshot(image, name, findings);
}

inline QImage saveScreenshot(const QPixmap& picture, const QString& name) {
    return saveScreenshot(picture.toImage(), name);
}

// The window laid out and drawn, its web views waited for, checked and saved.
inline QImage saveScreenshot(ui::Window& window, const QString& name) {
    window.layoutIfNeeded();
    waitForWebPages(window);
    const QImage shot = window.snapshot();
    const auto findings = lookFindings(window, shot);
    detail::failOnFindings(name, findings);
    return detail::writeScreenshot(shot, name, findings);
}

// All windows of the surface as drawn together, each waited for and checked, saved.
inline QImage saveScreenshot(ui::WindowSurface& surface, const QString& name) {
    std::vector<LayoutFinding> findings;
    for (ui::Window* window : surface.windows()) {
        if (!window->isVisible())
            continue;
        window->layoutIfNeeded();
        waitForWebPages(*window);
    }
    for (ui::Window* window : surface.windows())
        if (window->isVisible()) {
            const auto more = lookFindings(*window, window->snapshot());
            findings.insert(findings.end(), more.begin(), more.end());
        }
    const auto floating = floatingControlFindings(shownWindowsOf(surface), true);
    findings.insert(findings.end(), floating.begin(), floating.end());
    detail::failOnFindings(name, findings);
    return detail::writeScreenshot(surface.snapshot(), name, findings);
}

// The colour of a window snapshot at a point in window points (the snapshot's device pixel ratio
// says how many pixels a point takes).
inline QColor pixelAt(const QImage& snapshot, const QPointF& point) {
    return snapshot.pixelColor((point * snapshot.devicePixelRatio()).toPoint());
}

// Waits until the window shows dark pixels (text) between `top` and 60 points above its bottom
// edge (a toolbar's room): a page drawn there.
inline bool waitForPaintedText(ui::Window& window, double top, double seconds = 10) {
    return testsupport::waitUntil(
        [&] {
            window.layoutIfNeeded();
            const QImage shot = window.snapshot();
            const double ratio = shot.devicePixelRatio();
            for (int y = int(top * ratio); y < shot.height() - int(60 * ratio); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    if (qGray(shot.pixel(x, y)) < 100)
                        return true;
            return false;
        },
        seconds);
}

// Waits until the engine has drawn something dark in the window between `top` and `bottom` (points):
// a page's text where the document now puts it (a page scrolled from native code is drawn a frame
// or more later).
inline bool waitForPaintedRows(ui::Window& window, double top, double bottom, double seconds = 10) {
    return testsupport::waitUntil(
        [&] {
            window.layoutIfNeeded();
            const QImage shot = window.snapshot();
            const double ratio = shot.devicePixelRatio();
            for (int y = std::max(0, int(top * ratio)); y < std::min(shot.height(), int(bottom * ratio)); ++y)
                for (int x = 0; x < shot.width(); x += 2)
                    if (qGray(shot.pixel(x, y)) < 100)
                        return true;
            return false;
        },
        seconds);
}

// ---- Controls as a person finds them ----
//
// A control is found in the window by its accessibility identifier, else its accessibility label,
// else the text it shows (a button's title, a label's text, a text field's text or placeholder). It
// counts only where a person could see it: shown with its superviews, not transparent, inside the
// window and its clipping superviews, and not covered (the touch at the middle of its visible part
// reaches it, something inside it, or a superview that takes touches for it). Exactly one such
// control may match (a button and the label showing its title count once); otherwise the case
// fails with what was found.

// The visible part of a view, in window points (empty when none shows).
inline QRectF visibleRectInWindow(ui::View& view, ui::Window& window) {
    QRectF rect(QPointF(view.mapTo(&window, QPoint(0, 0))), QSizeF(view.size()));
    for (QWidget* above = view.parentWidget(); above && above != &window; above = above->parentWidget())
        rect &= QRectF(QPointF(above->mapTo(&window, QPoint(0, 0))), QSizeF(above->size()));
    return rect & QRectF(QPointF(), QSizeF(window.size()));
}

// Why the view cannot be seen or touched where it is painted, or empty when it can.
inline QString whyNotVisible(ui::View& view, ui::Window& window) {
    if (!window.isVisible())
        return QStringLiteral("its window is not shown");
    if (view.window() != &window || !view.isVisibleTo(&window))
        return QStringLiteral("it is hidden or not in the window");
    if (view.effectiveAlpha() < 0.01)
        return QStringLiteral("it is transparent");
    const QRectF visible = visibleRectInWindow(view, window);
    if (visible.width() < 1 || visible.height() < 1)
        return QStringLiteral("it lies outside the window or its superviews");
    QWidget* hit = widgetAt(window, visible.center());
    if (hit != &view && !view.isAncestorOf(hit) && !hit->isAncestorOf(&view))
        return QStringLiteral("it is covered by %1 \"%2\"")
            .arg(QString::fromLatin1(hit->metaObject()->className()), hit->objectName());
    return {};
}

// The text a view shows, for finding it by text.
inline QString shownText(ui::View& view) {
    if (auto* button = dynamic_cast<ui::Button*>(&view))
        return button->currentTitle();
    if (auto* label = dynamic_cast<ui::Label*>(&view))
        return label->text();
    if (auto* field = dynamic_cast<ui::TextField*>(&view))
        return field->text().isEmpty() ? field->placeholder() : field->text();
    return {};
}

// The one visible view named `name` (see above) among the views inside `within` (the whole window
// when none is given: a screen's own controls where other screens beside it show the same names);
// null with the reason in `why`.
inline ui::View* findVisibleWithin(ui::Window& window, QWidget* within, const QString& name,
                                   QString* why = nullptr) {
    window.layoutIfNeeded();
    // By dynamic_cast: ui::View has no meta-object of its own, so findChildren<ui::View*> would take
    // any widget (a web view's, say) as a view.
    QList<ui::View*> views;
    for (QWidget* widget : (within ? within : &window)->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<ui::View*>(widget))
            views.append(view);
    QStringList hidden;
    for (auto matches : {+[](ui::View&v, const QString&n) { return v.accessibilityIdentifier() == n; },
                         +[](ui::View&v, const QString&n) { return v.accessibilityLabel() == n; },
                         +[](ui::View&v, const QString&n) { return shownText(v) == n; }}) {
        std::vector<ui::View*> shown;
        for (ui::View* view : views) {
            if (!matches(*view, name))
                continue;
            if (const QString reason = whyNotVisible(*view, window); reason.isEmpty())
                shown.push_back(view);
            else
                hidden << QStringLiteral("a %1 (%2)")
                              .arg(QString::fromLatin1(view->metaObject()->className()), reason);
        }
        // A control and the label inside it that shows its title are one control.
        std::erase_if(shown, [&](ui::View* view) {
            return std::any_of(shown.begin(), shown.end(),
                               [&](ui::View* other) { return other != view && other->isAncestorOf(view); });
        });
        if (shown.size() == 1)
            return shown.front();
        if (shown.size() > 1) {
            if (why)
                *why = QStringLiteral("%1 visible views are named \"%2\"").arg(shown.size()).arg(name);
            return nullptr;
        }
    }
    if (why)
        *why = hidden.isEmpty() ? QStringLiteral("nothing in the window is named \"%1\"").arg(name)
                                : QStringLiteral("\"%1\" cannot be seen: %2").arg(name, hidden.join(u"; "));
    return nullptr;
}

inline ui::View* findVisible(ui::Window& window, const QString& name, QString* why = nullptr) {
    return findVisibleWithin(window, nullptr, name, why);
}

// A person's tap on the control named `name` (inside `within` when given): found as above, then a
// press and release at the middle of its visible part, delivered to what lies there.
inline ::testing::AssertionResult activate(ui::Window& window, const QString& name,
                                           QWidget* within = nullptr) {
    QString why;
    ui::View* view = findVisibleWithin(window, within, name, &why);
    if (!view)
        return ::testing::AssertionFailure() << why.toStdString();
    tapAt(window, visibleRectInWindow(*view, window).center());
    window.layoutIfNeeded();
    return ::testing::AssertionSuccess();
}

// A key pressed as on a keyboard: to the window's focused widget, else the window itself (where
// keys that no view takes end up).
inline void pressKey(ui::Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus && (focus == &window || window.isAncestorOf(focus)) ? focus : &window;
    QTest::keyClick(target, key, modifiers);
    window.layoutIfNeeded();
}

// A look a screen is checked in.
struct Look {
    ui::UserInterfaceIdiom idiom = ui::UserInterfaceIdiom::Phone;
    bool rightToLeft = false;
    bool largestText = false;
    // The screen's size when not the idiom's usual one (a narrow tablet window, say).
    std::optional<QSizeF> size = std::nullopt;

    QSizeF screenSize() const {
        if (size)
            return *size;
        return idiom == ui::UserInterfaceIdiom::Pad ? QSizeF(1024, 768) : QSizeF(375, 667);
    }
    // "phone", "tablet", "phone-rtl", "phone-largest-text" ...: for screenshot names.
    QString name() const {
        QString text =
            idiom == ui::UserInterfaceIdiom::Pad ? QStringLiteral("tablet") : QStringLiteral("phone");
        if (rightToLeft)
            text += QStringLiteral("-rtl");
        if (largestText)
            text += QStringLiteral("-largest-text");
        return text;
    }
};

// The four looks every screen is shown in.
inline const Look kScreenLooks[] = {
    {ui::UserInterfaceIdiom::Phone, false, false},
    {ui::UserInterfaceIdiom::Pad, false, false},
    {ui::UserInterfaceIdiom::Phone, true, false},
    {ui::UserInterfaceIdiom::Phone, false, true},
};

// The looks of controls, whose text size follows no setting of theirs: phone, tablet, phone right
// to left.
inline const Look kPhoneTabletAndRightToLeft[] = {
    {ui::UserInterfaceIdiom::Phone, false, false},
    {ui::UserInterfaceIdiom::Pad, false, false},
    {ui::UserInterfaceIdiom::Phone, true, false},
};

// Sets the idiom, the screen's size (scale 1), the layout direction and the text size of a look;
// everything back to the defaults when it goes.
class LookSetUp {
public:
    explicit LookSetUp(const Look& look) {
        ui::Device::currentDevice().setUserInterfaceIdiom(look.idiom);
        ui::Screen::mainScreen().setBounds(look.screenSize());
        ui::Screen::mainScreen().setScale(1.0);
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            look.rightToLeft ? ui::LayoutDirection::RightToLeft : ui::LayoutDirection::LeftToRight);
        if (look.largestText)
            setTextSize(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge);
        textSizeChanged_ = look.largestText;
    }
    ~LookSetUp() {
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::Screen::mainScreen().setBounds(std::nullopt);
        ui::Screen::mainScreen().setScale(std::nullopt);
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
        if (textSizeChanged_)
            setTextSize(ui::kContentSizeCategoryLarge);
    }
    LookSetUp(const LookSetUp&) = delete;
    LookSetUp& operator=(const LookSetUp&) = delete;

private:
    // The setting, then the rescale notice the application posts after it (screens refit).
    static void setTextSize(const char16_t* category) {
        ui::Application::sharedApplication().setPreferredContentSizeCategory(QString::fromUtf16(category));
        fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(ui::kScaleDynamicTypeNotification));
    }
    bool textSizeChanged_ = false;
};

// A window (375 x 667 points unless a look or a size says otherwise) with a plain root screen,
// key and visible. TearDown puts the layout direction back, closes what is still presented and
// runs what finished animations left queued, so nothing outlives the case.
struct ScreenFixture : ::testing::Test {
    void SetUp() override { makeWindow(QSizeF(375, 667)); }
    void TearDown() override {
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (root)
            root->dismissViewControllerAnimated(false);
        look.reset();
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    // A new window of the size with a plain root screen.
    void makeWindow(const QSizeF& size) {
        window = std::make_shared<ui::Window>(QRectF(QPointF(), size));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Switches to a look (idiom, screen, direction, text size) with a new window of its size.
    void useLook(const Look& wanted) {
        look.reset();
        look.emplace(wanted);
        makeWindow(wanted.screenSize());
    }
    // The screen as the window's root.
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        root = screen;
        window->setRootViewController(screen);
        window->layoutIfNeeded();
    }
    void add(const std::shared_ptr<ui::View>& view) {
        root->view()->addSubview(view);
        window->layoutIfNeeded();
    }
    QImage saveScreenshot(const QString& name) { return uitest::saveScreenshot(*window, name); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::optional<LookSetUp> look;
};

} // namespace uitest
