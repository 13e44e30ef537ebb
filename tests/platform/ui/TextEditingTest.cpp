// What text views and text fields offer their delegates before a user change: the same range and
// replacement for the same key presses and input-method commits (a surrogate pair is one
// character), refusals keep the text, undo is swallowed; Return types a line break only in a view.
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace text_editing_test {

using namespace Qt::StringLiterals;

QString describe(fnd::Range range, const QString& replacement) {
    return u"%1,%2 '%3'"_s.arg(range.location).arg(range.length).arg(replacement);
}

struct Offers {
    QStringList calls;
    QString refused;
    bool answer(fnd::Range range, const QString& replacement) {
        calls << describe(range, replacement);
        return refused.isEmpty() || !replacement.contains(refused);
    }
};

class ViewRecorder : public ui::TextViewDelegate {
public:
    explicit ViewRecorder(Offers& offers)
        : offers_(offers) {}
    bool shouldChangeTextInRange(ui::TextView&, fnd::Range range, const QString& replacement) override {
        return offers_.answer(range, replacement);
    }

private:
    Offers& offers_;
};

class FieldRecorder : public ui::TextFieldDelegate {
public:
    explicit FieldRecorder(Offers& offers)
        : offers_(offers) {}
    bool shouldChangeCharactersInRange(ui::TextField&, fnd::Range range,
                                       const QString& replacement) override {
        return offers_.answer(range, replacement);
    }

private:
    Offers& offers_;
};

// One editor under test: a text view or a text field in a shown window, editing.
struct Editor {
    std::shared_ptr<ui::View> view;
    QWidget* widget = nullptr;
    std::function<QString()> text;
    std::function<void()> selectAll;
};

struct TextEditing : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    Editor make(bool isView) {
        Editor editor;
        if (isView) {
            auto view = std::make_shared<ui::TextView>(QRectF(20, 100, 300, 120));
            viewDelegate = std::make_shared<ViewRecorder>(offers);
            view->setDelegate(viewDelegate);
            editor = {view, view->editor(), [view] { return view->text(); },
                      [view] { view->editor()->selectAll(); }};
        } else {
            auto field = std::make_shared<ui::TextField>(QRectF(20, 100, 300, 44));
            fieldDelegate = std::make_shared<FieldRecorder>(offers);
            field->setDelegate(fieldDelegate);
            editor = {field, field->editor(), [field] { return field->text(); },
                      [field] { field->editor()->selectAll(); }};
        }
        root->view()->addSubview(editor.view);
        window->layoutIfNeeded();
        uitest::tap(*editor.view);
        return editor;
    }
    static void key(QWidget* widget, int key, const QString& text = {},
                    Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(widget, &release);
    }

    Offers offers;
    std::shared_ptr<ViewRecorder> viewDelegate;
    std::shared_ptr<FieldRecorder> fieldDelegate;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

// A text view longer than its frame shows its position as a thin indicator at the trailing edge,
// never as a desktop scroll bar: no arrow buttons, a few pixels wide, the text's width kept.
TEST_F(TextEditing, ALongTextViewShowsAThinIndicatorNoDesktopScrollBar) {
    auto view = std::make_shared<ui::TextView>(QRectF(20, 100, 300, 120));
    view->setText(QStringList(40, QStringLiteral("A line of the text")).join(u'\n'));
    root->view()->addSubview(view);
    window->layoutIfNeeded();
    QScrollBar* bar = view->editor()->verticalScrollBar();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->isVisible(); }, 5)) << "the text scrolls";
    EXPECT_LE(bar->width(), 5);
    EXPECT_GE(view->editor()->viewport()->width(), 300 - 5);
    // A desktop scroll bar's arrow button is where the handle's track begins: a click there moves
    // the text by a line; on the indicator it moves nothing.
    const int before = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
    EXPECT_EQ(bar->value(), before) << "the bar has an arrow button";
}

TEST_F(TextEditing, ViewsAndFieldsOfferTheSameChanges) {
    const QString emoji = u"\U0001F600"_s;
    for (const bool isView : {true, false}) {
        SCOPED_TRACE(isView ? "text view" : "text field");
        offers = Offers();
        Editor editor = make(isView);
        QWidget* w = editor.widget;

        key(w, Qt::Key_A, u"a"_s);
        key(w, Qt::Key_unknown, emoji);
        EXPECT_EQ(editor.text(), u"a"_s + emoji);
        key(w, Qt::Key_Backspace);
        EXPECT_EQ(editor.text(), u"a"_s) << "the pair goes as one";
        offers.refused = u"x"_s;
        key(w, Qt::Key_X, u"x"_s);
        EXPECT_EQ(editor.text(), u"a"_s) << "refused";
        offers.refused.clear();
        key(w, Qt::Key_Z, u"z"_s, Qt::ControlModifier);
        EXPECT_EQ(editor.text(), u"a"_s) << "undo swallowed";
        QInputMethodEvent commit;
        commit.setCommitString(u"\u00E9"_s);
        QApplication::sendEvent(w, &commit);
        EXPECT_EQ(editor.text(), u"a\u00E9"_s);
        key(w, Qt::Key_Return, u"\r"_s);
        editor.selectAll();
        key(w, Qt::Key_Delete);
        EXPECT_EQ(editor.text(), QString());

        QStringList expected{describe({0, 0}, u"a"_s), describe({1, 0}, emoji), describe({1, 2}, QString()),
                             describe({1, 0}, u"x"_s), describe({1, 0}, u"\u00E9"_s)};
        if (isView)
            expected << describe({2, 0}, u"\n"_s) << describe({0, 3}, QString());
        else
            expected << describe({0, 2}, QString());
        EXPECT_EQ(offers.calls, expected);
        editor.view->removeFromSuperview();
    }
}

} // namespace text_editing_test
