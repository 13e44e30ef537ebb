// The look checks run on every path a screenshot is saved by: a window, the window surface, and a
// picture made otherwise (a window's snapshot, the surface's, a grab of one view, a window with a
// menu composited over it). Over a table of those paths, a shown window with a label cut against
// its layout fails the save and has the finding in the index; the same window without the fault
// saves without one.
#include "ScopedEnvironment.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace snapshot_path_checks_test {

using namespace Qt::StringLiterals;

struct Shown {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Label> label;
};

// A window with a wrapping label: cut (its lines left out) when `faulty`, else whole; a cut label
// slid wholly out of the window beside it either way (a person cannot see it).
Shown shownWindow(bool faulty, ui::WindowSurface* surface) {
    Shown shown;
    shown.window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    shown.root = std::make_shared<ui::ViewController>();
    shown.window->setRootViewController(shown.root);
    if (surface)
        surface->addWindow(shown.window);
    shown.window->makeKeyAndVisible();
    shown.label = std::make_shared<ui::Label>(QRectF(10, 10, 120, faulty ? 20 : 200));
    shown.label->setText(u"A sentence long enough to need more than one line in a narrow label"_s);
    shown.label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    shown.label->setNumberOfLines(0);
    shown.label->setAccessibilityIdentifier(u"checked label"_s);
    shown.root->view()->addSubview(shown.label);
    auto slidAway = std::make_shared<ui::Label>(QRectF(-300, 10, 120, 20));
    slidAway->setText(shown.label->text());
    slidAway->setLineBreakMode(ui::LineBreakMode::WordWrap);
    slidAway->setNumberOfLines(0);
    shown.root->view()->addSubview(slidAway);
    shown.window->layoutIfNeeded();
    return shown;
}

// The index line of the screenshot saved last under the name.
QString indexLineOf(const QString& name) {
    QFile index(QDir(uitest::screenshotFolder()).filePath(u"screenshots.jsonl"_s));
    if (!index.open(QIODevice::ReadOnly))
        return {};
    QString last;
    for (const QByteArray& line : index.readAll().split('\n'))
        if (line.contains((u"\""_s + name + u".png\""_s).toUtf8()))
            last = QString::fromUtf8(line);
    return last;
}

TEST(SnapshotPathChecks, EveryPathChecksTheShownWindows) {
    // Findings fail the save here even in a run that only records them.
    testsupport::ScopedEnvironment environment({"VESQUOR_LAYOUT_CHECKS"});
    qunsetenv("VESQUOR_LAYOUT_CHECKS");
    const struct Path {
        const char* name;
        bool inSurface;
        std::function<void(Shown&, ui::WindowSurface&, const QString&)> save;
    } paths[] = {
        {"Window", false,
         [](Shown& s, ui::WindowSurface&, const QString& n) { uitest::saveScreenshot(*s.window, n); }},
        {"WindowSnapshot", false,
         [](Shown& s, ui::WindowSurface&, const QString& n) {
             uitest::saveScreenshot(s.window->snapshot(), n);
         }},
        {"Surface", true,
         [](Shown&, ui::WindowSurface& surface, const QString& n) { uitest::saveScreenshot(surface, n); }},
        {"SurfaceSnapshot", true,
         [](Shown&, ui::WindowSurface& surface, const QString& n) {
             uitest::saveScreenshot(surface.snapshot(), n);
         }},
        {"GrabOfOneView", false,
         [](Shown& s, ui::WindowSurface&, const QString& n) {
             uitest::saveScreenshot(s.root->view()->grab(), n);
         }},
        {"MenuCompositedOverTheWindow", false,
         [](Shown& s, ui::WindowSurface&, const QString& n) {
             QMenu menu;
             menu.addAction(u"Copy"_s);
             menu.popup(s.window->mapToGlobal(QPoint(40, 40)));
             ASSERT_TRUE(testsupport::waitUntil([&] { return menu.isVisible(); }));
             QImage image = s.window->snapshot();
             QPainter(&image).drawImage(QPoint(40, 40), menu.grab().toImage());
             uitest::saveScreenshot(image, n);
             menu.hide();
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        for (const bool faulty : {true, false}) {
            ui::WindowSurface surface;
            surface.resize(375, 667);
            if (path.inSurface)
                surface.show();
            Shown shown = shownWindow(faulty, path.inSurface ? &surface : nullptr);
            const QString name = u"snapshot_path_%1_%2"_s.arg(QString::fromLatin1(path.name),
                                                              faulty ? u"faulty"_s : u"whole"_s);
            if (faulty) {
                EXPECT_NONFATAL_FAILURE(path.save(shown, surface, name),
                                        "text cut in a label laid out to wrap");
                EXPECT_TRUE(indexLineOf(name).contains(u"checked label"_s))
                    << indexLineOf(name).toStdString();
            } else {
                path.save(shown, surface, name);
                EXPECT_FALSE(indexLineOf(name).contains(u"findings"_s)) << indexLineOf(name).toStdString();
            }
            if (path.inSurface)
                surface.removeWindow(shown.window.get());
            shown.window->hide();
        }
    }
}

} // namespace snapshot_path_checks_test
