// The harness's look checks (tests/support/LayoutChecks.h) on small windows made for each fault:
// a wrapping label with lines left out, a label that runs out at the window's side or at the side
// of a list that scrolls up and down, a button with neither image nor title, and the cases that must pass (a
// label cut on purpose, content under a scroll view that moved it, a hidden button, a label running out at
// the bottom of the window).
#include "LayoutChecks.h"

#include "TestSupport.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <gtest/gtest.h>

namespace layout_checks_test {

using namespace Qt::StringLiterals;

std::shared_ptr<ui::Label> label(const QRectF& frame, const QString& text, ui::LineBreakMode mode,
                                 int lines) {
    auto view = std::make_shared<ui::Label>(frame);
    view->setText(text);
    view->setLineBreakMode(mode);
    view->setNumberOfLines(lines);
    view->setAccessibilityIdentifier(u"checked"_s);
    return view;
}

TEST(LayoutChecks, EachFaultIsFoundAndItsLookAlikesPass) {
    const QString longText = u"A sentence long enough to need more than one line in a narrow label"_s;
    struct Case {
        const char* name;
        std::function<void(ui::View& root)> build;
        const char16_t* fault; // null: no finding
    } cases[] = {
        {"WrappingLabelWithLinesLeftOut",
         [&](ui::View& root) {
             root.addSubview(label({10, 10, 120, 20}, longText, ui::LineBreakMode::WordWrap, 0));
         },
         u"text cut in a label laid out to wrap or clip"},
        {"LabelCutOnPurpose",
         [&](ui::View& root) {
             root.addSubview(label({10, 10, 120, 20}, longText, ui::LineBreakMode::TruncateTail, 1));
         },
         nullptr},
        {"LabelRunningOutAtTheSide",
         [&](ui::View& root) {
             root.addSubview(
                 label({300, 10, 200, 30}, u"Runs past the edge"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         u"text runs out of the window or its superviews"},
        {"LabelRunningOutAtTheBottom",
         [&](ui::View& root) {
             root.addSubview(label({10, 650, 200, 40}, u"Below"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         nullptr},
        {"LabelUnderAScrolledScrollView",
         [&](ui::View& root) {
             auto scroll = std::make_shared<ui::ScrollView>(QRectF(0, 0, 300, 100));
             scroll->setContentSize(QSizeF(900, 100));
             scroll->addSubview(label({600, 10, 200, 30}, u"Later"_s, ui::LineBreakMode::TruncateTail, 1));
             root.addSubview(scroll);
         },
         nullptr},
        {"LabelRunningOutOfAListThatScrollsUpAndDown",
         [&](ui::View& root) {
             auto scroll = std::make_shared<ui::ScrollView>(QRectF(0, 0, 300, 400));
             scroll->setContentSize(QSizeF(300, 2000));
             scroll->addSubview(
                 label({200, 900, 160, 30}, u"Runs past the list"_s, ui::LineBreakMode::TruncateTail, 1));
             root.addSubview(scroll);
         },
         u"text runs out of the window or its superviews"},
        {"ButtonWithNeitherImageNorTitle",
         [](ui::View& root) {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, QRectF(10, 10, 44, 44));
             button->setAccessibilityIdentifier(u"checked"_s);
             root.addSubview(button);
         },
         u"a button with neither image nor title"},
        {"ButtonWithATitle",
         [](ui::View& root) {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(10, 10, 80, 44));
             button->setTitle(u"Done"_s);
             root.addSubview(button);
         },
         nullptr},
        {"HiddenEmptyButton",
         [](ui::View& root) {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, QRectF(10, 10, 44, 44));
             button->setHidden(true);
             root.addSubview(button);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        c.build(*root->view());
        const auto findings = uitest::layoutFindings(*window);
        if (!c.fault) {
            EXPECT_TRUE(findings.empty()) << uitest::describe(findings).toStdString();
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << uitest::describe(findings).toStdString();
        EXPECT_EQ(findings.front().view, u"checked"_s);
        EXPECT_EQ(findings.front().fault, QString::fromUtf16(c.fault));
    }
}

} // namespace layout_checks_test
