/*
 * Drives the controls, labels, text fields and alerts in a window through taps, drags and key
 * presses, then compares their state, the calls they made and the pixels they drew. A shared
 * fixture supplies the window and a root controller; controls added to its view are laid out at
 * once, so frames can be read and points tapped straight away. Text field tests read one
 * recorder's list of calls, where the order counts as much as the content. Many tests run a table
 * of cases, and those that draw remove their views before the next case. The layout direction
 * belongs to the application, so tests that change it set it back at their end.
 */
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace controls_test {

using namespace ui;

namespace {
// The suites below are aliases of this one fixture. TEST_F names a suite by the alias as written,
// so the results are grouped apart while the setup is shared. There is no teardown, so a test that
// changes application-wide state has to restore it itself.
struct ScreenFixture : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Lays out right after adding, since taps, snapshots and frame checks all need the view to
    // have its final place.
    void add(const std::shared_ptr<View>& view) {
        root->view()->addSubview(view);
        window->layoutIfNeeded();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

// Records the delegate calls of text fields, answering as told.
class FieldRecorder : public TextFieldDelegate {
public:
    // One recorder may serve several fields, so each entry ends with or contains the field's name,
    // and the list shows the order of calls between fields too.
    QStringList calls;
    // The answers to the field's questions. A test changes them between steps; the question is
    // recorded whatever the answer is.
    bool allowBegin = true, allowEnd = true, allowClear = true, allowReturn = true;
    QString refusedCharacters;
    // The identifier that makeField() sets; a field made without one would leave the name blank in
    // the entries.
    QString name(TextField& f) { return f.accessibilityIdentifier(); }
    bool shouldBeginEditing(TextField& f) override {
        calls << u"shouldBegin "_qs + name(f);
        return allowBegin;
    }
    void didBeginEditing(TextField& f) override { calls << u"didBegin "_qs + name(f); }
    bool shouldEndEditing(TextField& f) override {
        calls << u"shouldEnd "_qs + name(f);
        return allowEnd;
    }
    void didEndEditing(TextField& f) override { calls << u"didEnd "_qs + name(f); }
    // Asked before the text changes, so the entry can show both the edit and the text it would
    // give. Typing b after a is recorded as "1,0 'b' -> 'ab'": at location 1, nothing replaced.
    bool shouldChangeCharactersInRange(TextField& f, fnd::Range range, const QString& replacement) override {
        // The typed text and the result go into one arg() call, which fills both places together.
        // In separate calls, a typed "%5" would itself be taken for a place to fill.
        calls << QStringLiteral("shouldChange %1 %2,%3 '%4' -> '%5'")
                     .arg(name(f))
                     .arg(range.location)
                     .arg(range.length)
                     .arg(replacement, f.textByReplacing(range, replacement));
        // One refused character rejects the whole replacement. A deletion has an empty
        // replacement, so it gets past this loop and is allowed.
        for (QChar c : replacement)
            if (refusedCharacters.contains(c))
                return false;
        return true;
    }
    bool shouldClear(TextField& f) override {
        calls << u"shouldClear "_qs + name(f);
        return allowClear;
    }
    bool shouldReturn(TextField& f) override {
        calls << u"shouldReturn "_qs + name(f);
        return allowReturn;
    }
};

// The fields differ in name and height on the screen only; tests with two fields must place them
// at least 44 points apart so that a tap reaches just one.
std::shared_ptr<TextField> makeField(const QString& name, double y) {
    auto field = std::make_shared<TextField>(QRectF(20, y, 300, 44));
    field->setAccessibilityIdentifier(name);
    return field;
}
} // namespace

using Controls = ScreenFixture;

TEST_F(Controls, SwitchFlipsOnTapAndReportsTheChange) {
    // The switch has a fixed size: the zero size passed here still gives 51 by 31, and only the
    // origin is taken.
    auto toggle = std::make_shared<Switch>(QRectF(100, 100, 0, 0));
    EXPECT_EQ(toggle->frame().size(), QSizeF(51, 31));
    QList<bool> values;
    // The action reads the switch itself, so the recorded values also prove that the state has
    // changed before the action runs.
    toggle->addAction(ControlEventValueChanged,
                      [&](Control& c) { values << static_cast<Switch&>(c).isOn(); });
    add(toggle);
    uitest::tap(*toggle);
    uitest::tap(*toggle);
    EXPECT_EQ(values, (QList<bool>{true, false}));
    toggle->setOn(true);
    EXPECT_EQ(values.size(), 2); // setting in code sends nothing
    // The switch is on at this point, so a tap that wrongly got through would turn it off and add
    // a third value.
    toggle->setEnabled(false);
    uitest::tap(*toggle);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(values.size(), 2);
}

// The knob sits at the on side's end, and right to left the switch is mirrored, on or off.
TEST_F(Controls, SwitchKnobFollowsTheStateAndTheLayoutDirection) {
    // The knob is at the right when exactly one of "on" and "right to left" holds, and the four
    // cases cover each combination.
    struct Case {
        LayoutDirection direction;
        bool on;
        bool knobAtRight;
    };
    const Case cases[] = {
        {LayoutDirection::LeftToRight, false, false},
        {LayoutDirection::LeftToRight, true, true},
        {LayoutDirection::RightToLeft, false, true},
        {LayoutDirection::RightToLeft, true, false},
    };
    auto toggle = std::make_shared<Switch>(QRectF(100, 100, 0, 0));
    add(toggle);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "right to left " << (c.direction == LayoutDirection::RightToLeft) << ", on " << c.on);
        Application::sharedApplication().setUserInterfaceLayoutDirection(c.direction);
        toggle->setOn(c.on);
        // Taken without waiting for any animation, so setOn() has to put the knob in its final
        // place at once.
        const QImage shot = window->snapshot();
        // The knob is white; the track there is the on or off tint.
        const auto white = [&](double x) { return shot.pixelColor(QPointF(x, 115).toPoint()) == Qt::white; };
        // One point is sampled in each half of the 51 point width, at about mid height. Checking
        // both means that a switch drawn white all over, or with no knob at all, fails.
        EXPECT_EQ(white(100 + 36), c.knobAtRight);
        EXPECT_EQ(white(100 + 14), !c.knobAtRight);
    }
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
}

// The clear button is at the text's end: the right, and the left right to left; the text keeps
// clear of it either way.
TEST_F(Controls, TextFieldClearButtonIsAtTheTextsEndInEitherDirection) {
    auto field = std::make_shared<TextField>(QRectF(20, 100, 300, 30));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setClearButtonMode(TextFieldViewMode::Always);
    field->setText(QStringLiteral("a typed address"));
    add(field);
    for (const LayoutDirection direction : {LayoutDirection::LeftToRight, LayoutDirection::RightToLeft}) {
        const bool rightToLeft = direction == LayoutDirection::RightToLeft;
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        // The field's own frame stays the same from one direction to the other, so a new layout is
        // asked for outright before the button's frame is read.
        field->setNeedsLayout();
        window->layoutIfNeeded();
        ASSERT_NE(field->clearButton(), nullptr);
        const QRectF clear = field->clearButton()->frame();
        const QRectF text = field->textRectForBounds(field->bounds());
        // Compares the side found with the side expected, so one line serves both directions:
        // right of the centre left to right, left of it otherwise.
        EXPECT_EQ(clear.center().x() > field->bounds().center().x(), !rightToLeft);
        EXPECT_FALSE(clear.intersects(text)) << "the text runs under the clear button";
        // Guards the check above it: a text area shrunk to nothing would not meet the button
        // either. Of the 300 points, more than 200 must remain for text.
        EXPECT_GT(text.width(), 200);
    }
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
}

TEST_F(Controls, ButtonTitlesFallBackToNormalAndTouchUpInsideFires) {
    auto button = std::make_shared<Button>(ButtonType::Custom, QRectF(50, 50, 250, 44));
    button->setTitle(QStringLiteral("Reset"));
    // Without a state the colour is set for the normal state, which the other states use when they
    // have none of their own.
    button->setTitleColor(Qt::red);
    QColor faded = Qt::red;
    faded.setAlphaF(0.5);
    button->setTitleColor(faded, ControlStateHighlighted);
    button->setTitleColor(faded, ControlStateDisabled);
    // Only the normal title was set, so the highlighted state falls back to it. The disabled state
    // has its own colour, while the selected one has none and gets the normal red.
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), u"Reset"_qs);
    EXPECT_EQ(button->titleColorForState(ControlStateDisabled), faded);
    EXPECT_EQ(button->titleColorForState(ControlStateSelected), QColor(Qt::red));
    int taps = 0;
    button->addAction(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    add(button);
    uitest::tap(*button);
    EXPECT_EQ(taps, 1);
    // Released far outside: no tap.
    uitest::drag(*window, QPointF(175, 72), QPointF(175, 400));
    EXPECT_EQ(taps, 1);
    button->setEnabled(false);
    // The current colour follows the control's state, without another call to set it.
    EXPECT_EQ(button->currentTitleColor(), faded);
    uitest::tap(*button);
    EXPECT_EQ(taps, 1);
    // The width comes from the title and the installed font, so the bounds are wide: they only
    // rule out an unsized button and one that is far too large.
    auto fit = std::make_shared<Button>(ButtonType::Custom);
    fit->setTitle(QStringLiteral("Diagnose"));
    fit->sizeToFit();
    EXPECT_GT(fit->frame().width(), 40);
    EXPECT_LT(fit->frame().width(), 120);
}

// Right to left the image stands at the title's right, and the edge insets a caller sets for that
// order (the calendar's title with its arrow at the left) keep both parts inside the button.
TEST_F(Controls, ButtonSwapsImageAndTitleRightToLeft) {
    QImage arrow(12, 8, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    // A new button is made in each turn, after the direction is set, so nothing laid out for the
    // other direction carries over.
    for (const auto direction : {LayoutDirection::LeftToRight, LayoutDirection::RightToLeft}) {
        const bool rtl = direction == LayoutDirection::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto button = std::make_shared<Button>(ButtonType::Custom);
        button->setTitle(QStringLiteral("December 2026"));
        button->setImage(Image(arrow));
        const double title = button->titleLabel()->sizeThatFits(QSizeF()).width();
        // Room for the title, the 12 point arrow and 16 points to spare. The spare is small on
        // purpose of the clipping check: parts moved too far would leave the button.
        button->setFrame(QRectF(0, 0, title + 12 + 16, 30));
        button->layoutIfNeeded();
        const QRectF image = button->imageView()->frame();
        const QRectF label = button->titleLabel()->frame();
        EXPECT_EQ(image.left() > label.left(), rtl) << "the image follows the title right to left";
        EXPECT_NEAR(label.width(), title, 0.5) << "the title keeps its width";
        // The arrow moved to the trailing side of the title, as the calendar's title button does.
        if (rtl) {
            // Equal and opposite left and right insets move a part without changing its width. The
            // title moves by the arrow's 12 points and the arrow by the title's width, so the two
            // change places within the span they already filled. Left to right, the signs are
            // reversed.
            button->setTitleEdgeInsets({0, 12, 0, -12});
            button->setImageEdgeInsets({0, -title, 0, title});
        } else {
            button->setTitleEdgeInsets({0, -12, 0, 12});
            button->setImageEdgeInsets({0, title, 0, -title});
        }
        button->setNeedsLayout();
        button->layoutIfNeeded();
        const QRectF movedImage = button->imageView()->frame();
        const QRectF movedLabel = button->titleLabel()->frame();
        EXPECT_EQ(movedImage.left() < movedLabel.left(), rtl) << "the arrow at the title's trailing side";
        // Moving the parts by insets could push one past an edge. The half point allows for
        // rounding of the title's measured width.
        for (const QRectF& part : {movedImage, movedLabel}) {
            EXPECT_GE(part.left(), -0.5);
            EXPECT_LE(part.right(), button->bounds().width() + 0.5) << "nothing clipped";
        }
        // Leading alignment means the right edge right to left.
        button->setTitleEdgeInsets({});
        button->setImageEdgeInsets({});
        // Far wider than the content, so that content left in the middle could not pass for
        // content at the leading edge.
        button->setFrame(QRectF(0, 0, 300, 30));
        button->setContentHorizontalAlignment(ContentHorizontalAlignment::Leading);
        button->layoutIfNeeded();
        const QRectF content = button->imageView()->frame().united(button->titleLabel()->frame());
        // Measures the gap at the leading edge, using both parts together, because which part
        // touches that edge depends on the direction.
        EXPECT_NEAR(rtl ? 300 - content.right() : content.left(), 0, 0.5);
    }
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
}

TEST_F(Controls, LabelWrapsTruncatesAndShrinks) {
    auto label = std::make_shared<Label>(QRectF(0, 0, 120, 20));
    label->setFont(Font::systemFontOfSize(13));
    label->setText(QStringLiteral("Please ensure that the server is a valid ActiveSync Server."));
    // Measured before the number of lines is set to 0, so this is the height of one line, the unit
    // for the check on the wrapped text.
    const QSizeF single = label->sizeThatFits(QSizeF(120, 0));
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    const QSizeF wrapped = label->sizeThatFits(QSizeF(120, 0));
    EXPECT_LE(wrapped.width(), 120);
    EXPECT_GE(wrapped.height(), 3 * single.height());
    label->setNumberOfLines(1);
    label->setLineBreakMode(LineBreakMode::TruncateTail);
    EXPECT_TRUE(label->isTruncated());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    // The floor is 13 * 0.5 = 6.5.
    EXPECT_DOUBLE_EQ(label->displayedFontSize(), 6.5); // shrinks to the floor and still does not fit
    label->setText(QStringLiteral("Short text"));
    // The same label, still allowed to shrink, must grow back for a text that nearly or wholly
    // fits: a size left over from the long text would be 6.5.
    EXPECT_LT(label->displayedFontSize(), 13.01);
    EXPECT_GT(label->displayedFontSize(), 10);

    AttributedString text(QStringLiteral("Connectivity check failed.\n"),
                          TextAttributes{.foregroundColor = Qt::red});
    // Appended text is a run of its own and does not take on the red before it. The first run has
    // 27 characters with its line break, so index 30 is in the second, where no colour was given.
    text.append(QStringLiteral("Recommendations:"));
    EXPECT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(text.attributesAtIndex(0).foregroundColor, QColor(Qt::red));
    EXPECT_FALSE(text.attributesAtIndex(30).foregroundColor.isValid());
    label->setAttributedText(text);
    label->setNumberOfLines(0);
    // The line break forces two lines however wide the box is. Neither run names a font, so the
    // height is compared with the label's own 13 point one, less a point for rounding.
    EXPECT_GE(label->sizeThatFits(QSizeF(400, 0)).height(), 2 * Font::systemFontOfSize(13).lineHeight() - 1);
}

// A label that cuts its text with an ellipsis over several lines breaks them at word boundaries
// only: a word too long for the line ends the shown text there (cut with the ellipsis) instead of
// being split across two lines; a label laid out to wrap still splits such a word.
TEST_F(Controls, ACutLabelOfSeveralLinesBreaksAtWordsOnly) {
    const Font font = Font::systemFontOfSize(15);
    // The widths below come from the font's own measures, so the cases hold whichever font the
    // system supplies. A width of "Desig" is by construction too narrow for "Design".
    const auto advance = [&](const QString& text) { return font.metrics().horizontalAdvance(text); };
    // The height of one unlimited line, by which the measured heights are divided to count lines.
    const double line = TextRendering::boundingSize(u"Design"_qs, TextStyle{font}, QSizeF()).height();
    struct Case {
        const char* name;
        QString text;
        double width;
        double height; // 0: no limit
        LineBreakMode mode;
        int lines; // -1: more than one (the word split)
        bool truncated;
    };
    // In the second case "Design" fits and "review" moves down whole, so there are two lines and
    // no cut. In the fourth the width would do for more lines, but the height of one line and a
    // point leaves room for one only, so the rest is cut.
    const Case cases[] = {
        {"a word wider than the line", u"Design review"_qs, advance(u"Desig"_qs), 0,
         LineBreakMode::TruncateTail, 1, true},
        {"the second word on the next line", u"Design review"_qs, advance(u"Design revie"_qs), 0,
         LineBreakMode::TruncateTail, 2, false},
        {"one line fits", u"Lunch"_qs, advance(u"Lunch"_qs) + 4, 0, LineBreakMode::TruncateTail, 1, false},
        {"too short a box", u"Design review with the team"_qs, advance(u"Design review"_qs) + 2, line + 1,
         LineBreakMode::TruncateTail, 1, true},
        {"the middle cut alike", u"Design review"_qs, advance(u"Desig"_qs), 0, LineBreakMode::TruncateMiddle,
         1, true},
        {"wrapping splits the word", u"Design review"_qs, advance(u"Desig"_qs), 0, LineBreakMode::WordWrap,
         -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = std::make_shared<Label>();
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setLineBreakMode(c.mode);
        label->setText(c.text);
        // The text is measured on its own, and the label is then given exactly that size. The
        // label must come to the same answer about cutting as the measure did.
        const QSizeF size = TextRendering::boundingSize(
            c.text, TextStyle{font, Qt::black, TextAlignment::Natural, c.mode, 0}, QSizeF(c.width, c.height));
        // Rounded to the nearest whole line, since the measured height need not be an exact
        // multiple.
        const int lines = int(std::lround(size.height() / line));
        if (c.lines < 0)
            EXPECT_GT(lines, 1) << size.height() << " / " << line;
        else
            EXPECT_EQ(lines, c.lines) << size.height() << " / " << line;
        // The measured width may be rounded up to a whole point, but not beyond that.
        EXPECT_LE(size.width(), std::ceil(c.width));
        label->setFrame(QRectF(10, 100, c.width, size.height()));
        add(label);
        EXPECT_EQ(label->isTruncated(), c.truncated);
        label->removeFromSuperview();
    }
}

// Wrapped text breaks a token wider than its line (a dotted name, a path, an address) only after a
// ".", "/", ":" or "-" where it has one before the point it stops fitting, never mid-word; a word
// without any still breaks where it must; every line fits and no character is lost.
TEST_F(Controls, AWordWiderThanItsLineBreaksAfterASeparatorOnly) {
    const Font font = Font::systemFontOfSize(13);
    const auto advance = [&](const QString& text) { return font.metrics().horizontalAdvance(text); };
    struct Case {
        const char* name;
        QString text;
        double width;
        bool anywhere;     // a token without a separator that fits: it breaks where it must
        QString firstLine; // empty: not checked
    };
    // Each width ends a few letters into a part of the token. In the first,
    // "org.freedesktop.DBus.Error.Servi" would fit, yet the line has to end after "Error.", the
    // last separator before that point.
    const Case cases[] = {
        {"a D-Bus error's name", u"org.freedesktop.DBus.Error.ServiceUnknown"_qs,
         advance(u"org.freedesktop.DBus.Error.Servi"_qs), false, u"org.freedesktop.DBus.Error."_qs},
        {"a folder's path in a sentence",
         u"The folder /tmp/vesquor-test-Q1w2E3/home/Shared-Logs/Documents could not be shown."_qs,
         advance(u"/tmp/vesquor-test-Q1w2E3/home/Sh"_qs),
         false,
         {}},
        {"an address with a port",
         u"Connect to https://mail.example.test:8443/Microsoft-Server-ActiveSync now"_qs,
         advance(u"https://mail.example.test:84"_qs),
         false,
         {}},
        {"right to left around a path",
         u"התיקייה /home/alice/Documents/Vesquor-Saved-Logs לא נפתחה"_qs,
         advance(u"/home/alice/Documents/Ves"_qs),
         false,
         {}},
        {"one long word", u"Supercalifragilisticexpialidocious"_qs, advance(u"Supercalifragi"_qs), true, {}},
    };
    const auto isSpace = [](QChar c) { return c.isSpace() || c == QChar::LineSeparator; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextStyle style{font, Qt::black, TextAlignment::Natural, LineBreakMode::WordWrap, 0};
        // A height of 0 sets no limit, so the lines cover the whole text and can be joined again
        // below.
        const auto lines = TextRendering::laidLines(AttributedString(c.text), style, QSizeF(c.width, 0));
        // With a single line there would be no break to check, and the case would pass without
        // testing anything.
        ASSERT_GT(lines.size(), 1u);
        QString joined;
        QStringList shown;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& line = lines[i];
            // A line covers the text from its start up to, but not including, its end. Spaces at a
            // break belong to one of the lines, or the joined text would lack them.
            const QString text = c.text.mid(line.start, line.end - line.start);
            shown << text;
            joined += text;
            EXPECT_LE(line.width, c.width + 0.5) << text.toStdString();
            // A break inside a token comes after a separator.
            if (i + 1 < lines.size() && line.end > 0 && !isSpace(c.text.at(line.end - 1)) &&
                !isSpace(c.text.at(line.end)) && !c.anywhere)
                EXPECT_TRUE(QStringView(u".:/-").contains(c.text.at(line.end - 1)))
                    << "broken mid-word: " << shown.join(u'|').toStdString();
        }
        // Catches characters dropped at a break as well as ones shown twice.
        EXPECT_EQ(joined, c.text);
        if (!c.firstLine.isEmpty())
            EXPECT_EQ(shown.front(), c.firstLine) << shown.join(u'|').toStdString();
    }
}

// A label keeps the line its measure laid out and draws it: measured or not, it draws the same
// pixels, also when the box is too narrow for the line, the line is not drawn from the left edge, or
// the text or font changed after the measure.
TEST_F(Controls, AMeasuredLabelDrawsWhatAnUnmeasuredOneDoes) {
    // The alignment and the two changes have defaults, so a case names only what it varies. An
    // empty text or a size of 0 means no change after the measure.
    struct Case {
        const char* name;
        QString text;
        double width;
        TextAlignment alignment = TextAlignment::Natural;
        QString textAfterMeasure = {};
        double fontSizeAfterMeasure = 0;
    };
    const Case cases[] = {
        {"fits", u"Anna Smith"_qs, 300},
        {"too narrow", u"Anna Smith of Northampton"_qs, 60},
        {"centred", u"Anna Smith"_qs, 300, TextAlignment::Center},
        {"right", u"Anna Smith"_qs, 300, TextAlignment::Right},
        {"right to left text", u"\u05D0\u05E0\u05D4 \u05DB\u05D4\u05DF"_qs, 300},
        {"text changed", u"Anna Smith"_qs, 300, TextAlignment::Natural, u"Bea Jones"_qs},
        {"font changed", u"Anna Smith"_qs, 300, TextAlignment::Natural, {}, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first label is measured and the second is not; in all else they are treated alike.
        std::shared_ptr<Label> labels[2];
        for (int i = 0; i < 2; ++i) {
            // Labels are 40 high and 60 apart, so neither one's drawing can fall into the picture
            // cut out for the other.
            labels[i] = std::make_shared<Label>(QRectF(10, 100 + 60 * i, c.width, 40));
            labels[i]->setFont(Font::systemFontOfSize(17));
            labels[i]->setTextAlignment(c.alignment);
            labels[i]->setText(c.text);
            add(labels[i]);
        }
        (void)labels[0]->sizeThatFits(QSizeF(c.width, 0));
        // Both labels get the change, but only the first has a line laid out before it. If that
        // line were drawn in spite of the change, the two pictures would differ.
        for (const auto& label : labels) {
            if (!c.textAfterMeasure.isEmpty())
                label->setText(c.textAfterMeasure);
            if (c.fontSizeAfterMeasure > 0)
                label->setFont(Font::systemFontOfSize(c.fontSizeAfterMeasure));
        }
        window->layoutIfNeeded();
        const QImage shot = window->snapshot();
        const double ratio = shot.devicePixelRatio();
        // Cuts a label out of the window's picture. Frames are in points and the picture in
        // pixels, hence the factor: at a ratio of 2, a label at y 100 starts at pixel row 200.
        const auto part = [&](const Label& label) {
            return shot.copy(QRectF(label.frame().topLeft() * ratio, label.frame().size() * ratio).toRect());
        };
        const QImage measured = part(*labels[0]), unmeasured = part(*labels[1]);
        EXPECT_EQ(measured, unmeasured);
        // Two labels that draw nothing would also be equal, so at least one dark pixel is
        // required. Looking in one picture is enough, since the two were just compared.
        bool inked = false;
        for (int y = 0; y < unmeasured.height() && !inked; ++y)
            for (int x = 0; x < unmeasured.width() && !inked; ++x)
                inked = qGray(unmeasured.pixel(x, y)) < 128;
        EXPECT_TRUE(inked) << "the text is drawn";
        for (const auto& label : labels)
            label->removeFromSuperview();
    }
}

// A label measured a second time (a cell lays its labels out in the row, then again beside its
// selector) gives what a label measured once gives, whatever changed between the two measures, and
// draws the same pixels.
TEST_F(Controls, ALabelMeasuredAgainMeasuresAndDrawsAsOneMeasuredOnce) {
    // Each change is a function, so a case can alter any property of the label, or none at all.
    struct Case {
        const char* name;
        std::function<void(Label&)> change; // between the two measures
    };
    const Case cases[] = {
        {"nothing", [](Label&) {}},
        {"text", [](Label& l) { l.setText(u"Bea Jones of Northampton"_qs); }},
        {"same text again", [](Label& l) { l.setText(u"Anna Smith"_qs); }},
        {"font", [](Label& l) { l.setFont(Font::systemFontOfSize(22)); }},
        {"bold font", [](Label& l) { l.setFont(Font::boldSystemFontOfSize(17)); }},
        {"alignment", [](Label& l) { l.setTextAlignment(TextAlignment::Center); }},
        {"line break mode", [](Label& l) { l.setLineBreakMode(LineBreakMode::TruncateHead); }},
        {"right to left text", [](Label& l) { l.setText(u"\u05D0\u05E0\u05D4 \u05DB\u05D4\u05DF"_qs); }},
        {"attributed text",
         [](Label& l) {
             // Only the first four characters, "Anna", become larger and bold; the rest has no
             // font of its own. The new measure therefore has to take account of two fonts in one
             // line.
             AttributedString text(u"Anna Smith"_qs);
             text.addAttributes(TextAttributes{.font = Font::boldSystemFontOfSize(20)}, 0, 4);
             l.setAttributedText(text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Label> labels[2];
        for (int i = 0; i < 2; ++i) {
            labels[i] = std::make_shared<Label>(QRectF(10, 100 + 60 * i, 300, 40));
            labels[i]->setFont(Font::systemFontOfSize(17));
            labels[i]->setText(u"Anna Smith"_qs);
            add(labels[i]);
        }
        (void)labels[0]->sizeThatFits(QSizeF(300, 0));
        // Only the first label was measured before this point. The second is measured for the
        // first time after the change and so gives the value to compare with.
        for (const auto& label : labels)
            c.change(*label);
        const QSizeF again = labels[0]->sizeThatFits(QSizeF(300, 0));
        const QSizeF once = labels[1]->sizeThatFits(QSizeF(300, 0));
        EXPECT_EQ(again, once);
        // Nothing has changed since the last measure, so a result kept from it must be the right
        // one to give again.
        EXPECT_EQ(labels[0]->sizeThatFits(QSizeF(300, 0)), once) << "a third measure";
        window->layoutIfNeeded();
        const QImage shot = window->snapshot();
        const double ratio = shot.devicePixelRatio();
        const auto part = [&](const Label& label) {
            return shot.copy(QRectF(label.frame().topLeft() * ratio, label.frame().size() * ratio).toRect());
        };
        // Equal sizes could still hide an old line of text, so the drawn pixels are compared as
        // well.
        EXPECT_EQ(part(*labels[0]), part(*labels[1]));
        for (const auto& label : labels)
            label->removeFromSuperview();
    }
}

// Titles wider than their segments (a large text size in a control of fixed width) are cut with an
// ellipsis inside their own segment: next to the line between two segments no title is drawn.
TEST_F(Controls, SegmentTitlesStayInsideTheirSegments) {
    struct Case {
        const char* name;
        double fontSize;
    };
    const Case cases[] = {{"titles that fit", 13}, {"titles wider than the segments", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control =
            std::make_shared<SegmentedControl>(QStringList{u"Recent Files"_qs, u"Offline Files"_qs});
        control->setTitleTextAttributes(TextAttributes{.font = Font::systemFontOfSize(c.fontSize)},
                                        ControlStateNormal);
        // The first segment is selected, and so filled, which is why the two sides of the dividing
        // line are examined differently below.
        control->setSelectedSegmentIndex(0);
        control->setFrame(QRectF(80, 100, 214, 29));
        add(control);
        const QImage shot = window->snapshot();
        const double ratio = shot.devicePixelRatio();
        const QColor tint = control->tintColor();
        // Read from the control instead of taken as half its width, because the segments need not
        // be equally wide. Segment frames are relative to the control, so its own x is added.
        const double divider = control->frame().x() + control->segments().front().frame.right();
        // Counts sampled points, not whole glyphs: a single one that looks like a title fails the
        // case.
        int titleInk = 0;
        // Keeps 4 points away from the top and bottom edges, and steps by half points so that no
        // pixel is passed over at a ratio of up to 2.
        for (double y = control->frame().y() + 4; y < control->frame().bottom() - 4; y += 0.5) {
            // The selected segment is filled with the tint (its title white), the other is not filled
            // (its title in the tint): a few points each side of the line show neither title.
            for (double x = divider - 5; x < divider - 1.5; x += 0.5)
                if (qGray(shot.pixel(QPointF(x * ratio, y * ratio).toPoint())) > qGray(tint.rgb()) + 40)
                    ++titleInk;
            // Here the ground is light and a title would be darker, so the comparison is the other
            // way round. It starts 2 points past the divider to keep the line itself out of the
            // count.
            for (double x = divider + 2; x < divider + 5; x += 0.5)
                if (qGray(shot.pixel(QPointF(x * ratio, y * ratio).toPoint())) < 215)
                    ++titleInk;
        }
        EXPECT_EQ(titleInk, 0);
        // The font size is part of the name, so the second case does not overwrite the first one's
        // picture.
        uitest::saveScreenshot(*window, u"segment_titles_%1"_qs.arg(int(c.fontSize)));
        control->removeFromSuperview();
    }
}

// Segments share the width while their titles fit it equally, else take their titles' widths;
// titles too wide for the control shrink together to the minimum size, and only then are cut.
// Right to left the first segment is at the right edge, and a tap there chooses it.
TEST_F(Controls, SegmentsAreSizedByTheirTitlesShrinkBeforeCuttingAndMirror) {
    // What a case expects of both segments. Shrinking and cutting are separate, since titles may
    // shrink enough to be shown whole, but a cut is only expected together with the smallest size.
    struct Case {
        const char* name;
        QStringList titles;
        double fontSize;
        bool rightToLeft;
        bool equalWidths;
        bool shrunk;
        bool cut;
    };
    const QString longer = u"A much longer title"_qs;
    // The fourth case has equal widths although its titles do not fit: both are the same text, so
    // widths taken from the titles come out equal too.
    const Case cases[] = {
        {"titles that fit equal shares", {u"Mail"_qs, u"Files"_qs}, 13, false, true, false, false},
        {"one title wider than its share", {u"On"_qs, longer}, 13, false, false, false, false},
        {"titles wider than the control",
         {u"Recent Files"_qs, u"Offline Files"_qs},
         24,
         false,
         false,
         true,
         false},
        {"titles too wide at the minimum size", {longer, longer}, 40, false, true, true, true},
        {"right to left", {u"Recent Files"_qs, u"Offline Files"_qs}, 13, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every turn, for both directions, so that a case does not depend on the one before
        // it.
        Application::sharedApplication().setUserInterfaceLayoutDirection(
            c.rightToLeft ? LayoutDirection::RightToLeft : LayoutDirection::LeftToRight);
        auto control = std::make_shared<SegmentedControl>(c.titles);
        control->setTitleTextAttributes(TextAttributes{.font = Font::systemFontOfSize(c.fontSize)},
                                        ControlStateNormal);
        // Starts on the second segment, so that the tap on the first at the end has something to
        // change.
        control->setSelectedSegmentIndex(1);
        control->setFrame(QRectF(80, 100, 214, 29));
        add(control);
        const auto segments = control->segments();
        ASSERT_EQ(segments.size(), 2u);
        // The segments tile the control, in order from the leading edge.
        EXPECT_NEAR(segments[0].frame.width() + segments[1].frame.width(), 214, 0.01);
        // These hold the segment at the left and the one at the right: right to left, the second
        // segment is the one that starts at 0.
        const auto& leading = c.rightToLeft ? segments[1] : segments[0];
        const auto& trailing = c.rightToLeft ? segments[0] : segments[1];
        EXPECT_NEAR(leading.frame.left(), 0, 0.01);
        EXPECT_NEAR(trailing.frame.left(), leading.frame.right(), 0.01);
        // Says whether the widths are equal and compares that with the case, so unequal widths are
        // required just as firmly as equal ones.
        EXPECT_EQ(std::abs(segments[0].frame.width() - segments[1].frame.width()) < 0.01, c.equalWidths);
        for (const auto& segment : segments) {
            EXPECT_EQ(segment.font.pointSize() < c.fontSize, c.shrunk);
            // The floor is the size asked for times the control's own factor, and holds for every
            // case, cut or not. The small allowance is for rounding.
            EXPECT_GE(segment.font.pointSize(), c.fontSize * control->minimumTitleScaleFactor() - 0.01);
            EXPECT_EQ(segment.cut, c.cut);
            // The title itself stays whole when it is cut; only the shown one is shortened.
            EXPECT_EQ(segment.shownTitle == segment.title, !c.cut);
            if (c.cut)
                EXPECT_EQ(segment.font.pointSize(), c.fontSize * control->minimumTitleScaleFactor());
        }
        // Of the cases above, only the one with "On" and the longer title meets this: there the
        // wider title must get the wider segment.
        if (!c.equalWidths && !c.shrunk && c.titles[1] == longer)
            EXPECT_GT(segments[1].frame.width(), segments[0].frame.width());
        // A tap in the first segment, wherever it stands, chooses it.
        uitest::tapAt(*window, QPointF(control->mapTo(window.get(), segments[0].frame.center().toPoint())));
        EXPECT_EQ(control->selectedSegmentIndex(), 0);
        // The case is a reference into the array, so the difference of addresses is its index,
        // from 0, and each picture gets its own name.
        uitest::saveScreenshot(*window, u"segments_sized_by_titles_%1"_qs.arg(&c - cases));
        control->removeFromSuperview();
    }
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
}

using TextFields = ScreenFixture;

TEST_F(TextFields, DelegateSequenceFromTapToEnd) {
    // Shared by both fields, so that the list shows how the end of one and the start of the other
    // interleave.
    auto recorder = std::make_shared<FieldRecorder>();
    auto user = makeField(QStringLiteral("user"), 100);
    auto domain = makeField(QStringLiteral("domain"), 160);
    user->setDelegate(recorder);
    domain->setDelegate(recorder);
    // The button is there only during editing, which is why it is looked for after the tap and the
    // typing.
    user->setClearButtonMode(TextFieldViewMode::WhileEditing);
    add(user);
    add(domain);

    uitest::tap(*user);
    EXPECT_EQ(recorder->calls, (QStringList{u"shouldBegin user"_qs, u"didBegin user"_qs}));
    EXPECT_TRUE(user->isEditing());
    EXPECT_TRUE(user->isFirstResponder());
    recorder->calls.clear();

    recorder->refusedCharacters = QStringLiteral("!");
    // The keys go to the line edit inside the field. The "!" is asked about like the others, but
    // the answer is no, so the text stays "ab" and the next question starts from there.
    QTest::keyClicks(user->editor(), QStringLiteral("ab!"));
    EXPECT_EQ(user->text(), u"ab"_qs);
    // Deleting the b is asked about as replacing one character at location 1 with nothing, which
    // leaves "a".
    QTest::keyClick(user->editor(), Qt::Key_Backspace);
    EXPECT_EQ(recorder->calls,
              (QStringList{u"shouldChange user 0,0 'a' -> 'a'"_qs, u"shouldChange user 1,0 'b' -> 'ab'"_qs,
                           u"shouldChange user 2,0 '!' -> 'ab!'"_qs, u"shouldChange user 1,1 '' -> 'a'"_qs}));
    EXPECT_EQ(user->text(), u"a"_qs);
    recorder->calls.clear();

    // The delegate says yes, yet the field goes on editing: ending it is left to the delegate's
    // own code.
    QTest::keyClick(user->editor(), Qt::Key_Return);
    EXPECT_EQ(recorder->calls, QStringList{u"shouldReturn user"_qs});
    EXPECT_TRUE(user->isEditing());
    recorder->calls.clear();

    ASSERT_NE(user->clearButton(), nullptr);
    // Clearing asks its own question only. No change of characters is reported, although the text
    // goes from "a" to empty.
    uitest::tap(*user->clearButton());
    EXPECT_EQ(recorder->calls, QStringList{u"shouldClear user"_qs});
    EXPECT_EQ(user->text(), QString());
    recorder->calls.clear();

    // The new field is asked first, then the old one is asked and ends, and only then does the new
    // one begin. Two fields are thus never both reported as editing.
    uitest::tap(*domain);
    EXPECT_EQ(recorder->calls, (QStringList{u"shouldBegin domain"_qs, u"shouldEnd user"_qs, u"didEnd user"_qs,
                                            u"didBegin domain"_qs}));
    EXPECT_FALSE(user->isEditing());
    EXPECT_TRUE(domain->isEditing());
    recorder->calls.clear();

    // Ends the editing of whichever field has it, without naming the field; the delegate is still
    // asked first.
    Application::sharedApplication().endEditing();
    EXPECT_EQ(recorder->calls, (QStringList{u"shouldEnd domain"_qs, u"didEnd domain"_qs}));
    EXPECT_FALSE(domain->isEditing());
}

TEST_F(TextFields, RefusalsKeepTheStateAndCodeChangesAskNothing) {
    auto recorder = std::make_shared<FieldRecorder>();
    auto field = makeField(QStringLiteral("server"), 100);
    field->setDelegate(recorder);
    add(field);
    recorder->allowBegin = false;
    uitest::tap(*field);
    EXPECT_FALSE(field->isEditing());
    // The keys are sent straight to the line edit, past the refused tap. The text must stay empty
    // even so, as the field is not editing.
    QTest::keyClicks(field->editor(), QStringLiteral("x"));
    EXPECT_EQ(field->text(), QString());

    recorder->allowBegin = true;
    recorder->allowEnd = false;
    // Begins in code, not by a tap. The refusal to end then shows both in the result of resigning
    // and in the field's state.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isEditing());
    recorder->allowEnd = true;
    recorder->calls.clear();
    // The field is still editing here, so this also shows that text set in code during editing
    // goes in without a question.
    field->setText(QStringLiteral("mail.example.com"));
    EXPECT_TRUE(recorder->calls.isEmpty());
    EXPECT_TRUE(field->resignFirstResponder());

    // Disabled: taps neither edit nor reach the delegate.
    field->setEnabled(false);
    // Ending the editing above has added entries, so the list is emptied to show what the tap
    // alone does.
    recorder->calls.clear();
    uitest::tap(*field);
    EXPECT_TRUE(recorder->calls.isEmpty());
}

TEST_F(TextFields, SecureEntryPlaceholderAndChangeNotice) {
    auto field = makeField(QStringLiteral("password"), 100);
    field->setSecureTextEntry(true);
    // Setting the styled placeholder also sets the plain one, which is read back below.
    field->setAttributedPlaceholder(AttributedString(
        QStringLiteral("Required"),
        TextAttributes{.font = Font::systemFontOfSize(13.5), .foregroundColor = QColor(0xDD, 0xDD, 0xDD)}));
    field->setAutocorrectionType(TextAutocorrectionType::No);
    field->setReturnKeyType(ReturnKeyType::Next);
    add(field);
    // Only the display is masked: text() still gives the typed characters, as the check after
    // typing shows.
    EXPECT_EQ(field->editor()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholder(), u"Required"_qs);
    EXPECT_EQ(field->attributedPlaceholder().attributesAtIndex(0).foregroundColor, QColor(0xDD, 0xDD, 0xDD));
    int changes = 0;
    // Given the field as the sender, so that notices from other fields are not counted.
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kTextFieldTextDidChangeNotification), field.get(), nullptr,
        [&](const fnd::Notification&) { ++changes; });
    int editingChanged = 0;
    field->addAction(ControlEventEditingChanged, [&](Control&) { ++editingChanged; });
    uitest::tap(*field);
    QTest::keyClicks(field->editor(), QStringLiteral("s3cret"));
    EXPECT_EQ(field->text(), u"s3cret"_qs);
    // Six keys give six notices and six control events: one of each per character, not one for the
    // whole text.
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(editingChanged, 6);
}

TEST_F(Controls, ActivityIndicatorShowsOnlyWhileAnimating) {
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    add(spinner);
    // Hidden before it was ever started, since hiding when stopped is the default.
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // Takes effect at once on a spinner that is already stopped, with no new start needed.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
}

using Alerts = ScreenFixture;

TEST_F(Alerts, ActionDismissesThenRunsItsHandler) {
    auto alert = AlertController::alertControllerWithTitle(QStringLiteral("Add Version"), QString(),
                                                           AlertControllerStyle::Alert);
    QStringList events;
    // The handler refers to the local pointer instead of copying it. The alert holds its actions,
    // so a copy inside a handler would make the alert keep itself alive.
    alert->addAction(
        AlertAction::actionWithTitle(QStringLiteral("OK"), AlertActionStyle::Default, [&](AlertAction&) {
            // The action runs when the alert is already gone from the controller, so this records
            // 0. The text must still be readable then, which is why the alert has to outlive its
            // dismissal.
            events << QStringLiteral("ok, presented: %1").arg(root->presentedViewController() != nullptr);
            events << alert->textFields()[0]->text();
        }));
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("Cancel"), AlertActionStyle::Cancel, {}));
    alert->addTextFieldWithConfigurationHandler(
        [](TextField& f) { f.setPlaceholder(QStringLiteral("Version")); });
    // Presented without animation, so the frames and buttons can be checked straight away.
    root->presentViewController(alert, false);
    ASSERT_EQ(root->presentedViewController(), alert.get());
    EXPECT_EQ(alert->view()->frame().width(), 270);
    // Two actions side by side, cancel on the left.
    Button* ok = alert->buttonForAction(*alert->actions()[0]);
    // Cancel was added second but stands first: its style decides the place, not the order of
    // adding. The list of actions keeps the order of adding.
    Button* cancel = alert->buttonForAction(*alert->actions()[1]);
    ASSERT_TRUE(ok && cancel);
    EXPECT_LT(cancel->frame().left(), ok->frame().left());
    // The button can be found in the window by the name "AlertAction:" and its title, which other
    // tests use to reach buttons they have no pointer to.
    EXPECT_EQ(window->findChild<Button*>(QStringLiteral("AlertAction:OK")), ok);

    TextField* field = alert->textFields()[0];
    uitest::tap(*field);
    QTest::keyClicks(field->editor(), QStringLiteral("9.3"));
    uitest::tap(*ok);
    EXPECT_EQ(events, (QStringList{u"ok, presented: 0"_qs, u"9.3"_qs}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(Alerts, AlertViewReportsTheTappedIndexAndCanBeDismissedInCode) {
    // Buttons are counted from the cancel button at 0, so OK is 0 and Retry is 1.
    auto alert = std::make_shared<AlertView>(QStringLiteral("Duplicate server"), QStringLiteral("Row 2"),
                                             QStringLiteral("OK"), QStringList{QStringLiteral("Retry")});
    QStringList events;
    alert->clickedButtonAtIndex = [&](AlertView&, qsizetype i) {
        events << QStringLiteral("clicked %1").arg(i);
    };
    alert->didDismissWithButtonIndex = [&](AlertView&, qsizetype i) {
        events << QStringLiteral("dismissed %1").arg(i);
    };
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(AlertView::visibleAlertViews().size(), 1u);
    // A second alert shows over the first.
    auto second = std::make_shared<AlertView>(QStringLiteral("Second"), QString(), QStringLiteral("Close"));
    second->show();
    EXPECT_TRUE(second->isVisible());
    // Closing the upper alert must leave the lower one in place, with its Retry button still in
    // the window to be tapped.
    second->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(second->isVisible());
    Button* retry = window->findChild<Button*>(QStringLiteral("AlertAction:Retry"));
    ASSERT_NE(retry, nullptr);
    uitest::tap(*retry);
    // The click is reported before the dismissal. The second alert has no callbacks set, so its
    // closing adds nothing here.
    EXPECT_EQ(events, (QStringList{u"clicked 1"_qs, u"dismissed 1"_qs}));
    // The list is shared by all alerts, so an alert left in it would upset the count of one
    // checked above in a later run.
    EXPECT_TRUE(AlertView::visibleAlertViews().empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A text wider than its field shows its start while the field is not edited (set in code, and after
// editing ends) and its end, where typing goes on, while it is edited.
TEST_F(TextFields, LongTextShowsItsStartUnlessEdited) {
    auto field = makeField(QStringLiteral("long"), 100);
    add(field);
    field->setText(QStringLiteral("The beginning of a text far too long for its field, with its end here"));
    // Where the text's first character is drawn (the window painted first: the editor scrolls
    // its text while painting).
    const auto startShows = [&] {
        (void)window->grab();
        QLineEdit* editor = field->editor();
        // The query tells only where the caret is, so the caret is put at 0 to find the first
        // character, then put back. Nothing is painted in between, so the text does not scroll.
        const int caret = editor->cursorPosition();
        editor->setCursorPosition(0);
        const int start = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        editor->setCursorPosition(caret);
        // Once the text has scrolled to its end, the first character lies to the left of the
        // visible area.
        return start >= editor->contentsRect().left();
    };
    EXPECT_TRUE(startShows());
    ASSERT_TRUE(field->becomeFirstResponder());
    // Editing begun in code puts the caret after the last character, and that is what scrolls the
    // start out of view.
    EXPECT_EQ(field->editor()->cursorPosition(), field->text().size());
    EXPECT_FALSE(startShows());
    QTest::keyClicks(field->editor(), QStringLiteral("!"));
    EXPECT_TRUE(field->text().endsWith(u"here!"_qs));
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_TRUE(startShows());
}

// A text wider than its field ends in an ellipsis while the field is not edited: its last glyph
// (the ellipsis) ends before the field's end, where a text cut off would run up to it; while edited,
// the line edit draws the text itself (cut, scrolled to the caret), and a short text is drawn whole.
TEST_F(TextFields, ALongTextEndsInAnEllipsisUnlessEdited) {
    auto field = makeField(QStringLiteral("long"), 100);
    add(field);
    const QString longText = u"TekuMail/1.0.0 Linux/7.3.0-fc-v793 (x86_64; a build of a long name)"_qs;
    // The columns of the editor's picture that hold ink (its 2-point margins included).
    const auto inkColumns = [&] {
        // Only the editor is pictured, without the field around it. Each column is listed once,
        // from left to right, so the first and last entries are the edges of the drawn text.
        const QImage shot = field->editor()->grab().toImage();
        std::vector<int> columns;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (qGray(shot.pixel(x, y)) < 128) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    // The right edge of the text area in pixels: the editor's width less its 2 point margin. The
    // ink columns are in pixels as well.
    const double ratio = field->editor()->grab().devicePixelRatio();
    const int textEnd = field->editor()->width() * int(ratio) - int(2 * ratio);

    field->setText(longText);
    window->layoutIfNeeded();
    // Kept to compare with later: the picture must change when editing begins and return exactly
    // when it ends.
    const QImage elided = field->editor()->grab().toImage();
    auto columns = inkColumns();
    ASSERT_FALSE(columns.empty());
    EXPECT_LT(columns.back(), textEnd - int(ratio)) << "the ellipsis ends before the field's end";
    uitest::saveScreenshot(*window, u"text-field-long-text-ellipsis"_qs);

    ASSERT_TRUE(field->becomeFirstResponder());
    // Shows the text from its start, as the picture with the ellipsis does, so that the two do not
    // differ merely by scrolling.
    field->editor()->setCursorPosition(0);
    window->layoutIfNeeded();
    EXPECT_NE(field->editor()->grab().toImage(), elided) << "edited, the line edit draws the text";
    ASSERT_TRUE(field->resignFirstResponder());
    window->layoutIfNeeded();
    EXPECT_EQ(field->editor()->grab().toImage(), elided) << "and the ellipsis comes back";

    field->setText(u"Short"_qs);
    window->layoutIfNeeded();
    columns = inkColumns();
    ASSERT_FALSE(columns.empty());
    const QFontMetricsF metrics(field->editor()->font());
    // Compares the inked width with the font's advance for the word. The 4 points allow for the
    // blank margins that the first and last letters have within their advance.
    EXPECT_NEAR(columns.back() - columns.front(), metrics.horizontalAdvance(u"Short"_qs) * ratio, 4 * ratio)
        << "a short text is drawn whole";
}

} // namespace controls_test
