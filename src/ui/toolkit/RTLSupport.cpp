/*
 * Mirrors view frames for right-to-left layouts and works out the writing direction of text. The
 * view helpers all end in makeHorizontalFlip, which acts only when the application lays out right
 * to left. The string helpers all rest on the first direction character, taken per text or per
 * line, and the text view part uses the same test to choose a document's text option and repeats
 * it after each change of the contents.
 */
#include "ui/toolkit/RTLSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/TextView.h"

#include <QtCore/QPointer>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>

namespace DeviceRTLSupport {

bool layoutDirectionNeedRTL() {
    return ui::Application::sharedApplication().isRightToLeft();
}

bool isLayoutDirectionRTLForIos8() {
    return false;
}

} // namespace DeviceRTLSupport

namespace ViewRTLSupport {

void makeHorizontalFlip(ui::View& view) {
    ui::View* superview = view.superview();
    if (!superview || !DeviceRTLSupport::layoutDirectionNeedRTL())
        return;
    // As reported: the superview's centre in its own superview's coordinates, the view's in the superview's.
    if (superview->center().x() == view.center().x())
        return;
    // In a superview 320 wide, a view at x 10 and 100 wide goes to 320 - 10 - 100 = 210; flipping
    // it again gives 320 - 210 - 100 = 10, the old place.
    const QRectF frame = view.frame();
    view.setFrame(QRectF(superview->frame().width() - frame.x() - frame.width(), frame.y(), frame.width(),
                         frame.height()));
}

void makeRTL(ui::View& view) {
    makeHorizontalFlip(view);
}
// The same flip as makeRTL, since mirroring undoes itself; it too needs the application to lay out
// right to left.
void makeLTR(ui::View& view) {
    makeHorizontalFlip(view);
}

void makeRTLForSubviewsWithoutViews(ui::View& view, const std::vector<const ui::View*>& without) {
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        if (std::find(without.begin(), without.end(), subview.get()) == without.end())
            makeRTL(*subview);
}

void makeLTRForSubviewsWithoutViews(ui::View& view, const std::vector<const ui::View*>& without) {
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        if (std::find(without.begin(), without.end(), subview.get()) == without.end())
            makeLTR(*subview);
}

void makeRTLForAllSubviews(ui::View& view) {
    makeRTLForSubviewsWithoutViews(view, {});
}
void makeLTRForAllSubviews(ui::View& view) {
    makeLTRForSubviewsWithoutViews(view, {});
}

} // namespace ViewRTLSupport

namespace StringRTLSupport {

// Tests one UTF-16 unit, so halves of a surrogate pair match none of the ranges.
bool isRTLCharacter(char16_t c) {
    return (c >= 0x0700 && c <= 0x074F) || (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F) ||
           (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Spaces, digits and ASCII punctuation are passed over: "12 (abc" gives 'a'.
char16_t getFirstDirectionChar(const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7E)
            return c;
    }
    return 0;
}

// Text holding only digits, spaces or ASCII punctuation has no direction character and counts as
// left to right.
bool isFirstCharRTL(const QString& text) {
    const char16_t c = getFirstDirectionChar(text);
    return c != 0 && isRTLCharacter(c);
}

bool checkIfNeedToConvertToBidiAttributedString(const QString& text) {
    if (text.isEmpty())
        return false;
    // Each line is judged alone, so one right-to-left line among many left-to-right ones is
    // enough.
    const QStringList lines = text.split(u'\n');
    return std::any_of(lines.begin(), lines.end(), [](const QString& line) { return isFirstCharRTL(line); });
}

ui::AttributedString convertToBidiAttributedStringWithColor(const QString& text, const QColor& color,
                                                            const std::optional<ui::Font>& font) {
    ui::AttributedString result;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ui::TextAttributes attributes;
        attributes.baseWritingDirection =
            isFirstCharRTL(lines[i]) ? ui::LayoutDirection::RightToLeft : ui::LayoutDirection::LeftToRight;
        if (color.isValid())
            attributes.foregroundColor = color;
        attributes.font = font;
        // The line break split off above goes back to each line but the last, so the pieces joined
        // together equal the input: "a\nb" is appended as "a\n" and "b".
        result.append(i + 1 < lines.size() ? lines[i] + u'\n' : lines[i], attributes);
    }
    return result;
}

QString addLTRMark(const QString& text) {
    return QChar(0x200E) + text;
}
QString addRTLMark(const QString& text) {
    return QChar(0x200F) + text;
}
QString addWritingDirecitonMark(const QString& text) {
    return isFirstCharRTL(text) ? addRTLMark(text) : addLTRMark(text);
}
QString addLTRMarkIfNeeded(const QString& text) {
    return DeviceRTLSupport::isLayoutDirectionRTLForIos8() ? addLTRMark(text) : text;
}

} // namespace StringRTLSupport

namespace TextViewRTLSupport {

namespace {
// Dynamic property set on an editor once its document is connected, so a second call adds no
// second connection.
constexpr const char* kFollowsParagraphs = "vesquorFollowsParagraphDirections";

void applyParagraphDirections(QPlainTextEdit& editor) {
    QTextDocument* document = editor.document();
    const bool own = StringRTLSupport::checkIfNeedToConvertToBidiAttributedString(document->toPlainText());
    QTextOption option = document->defaultTextOption();
    // The plain-text layout takes one option for every paragraph and no paragraph's own alignment;
    // with the automatic direction each paragraph finds its own, and a justified one's last line
    // then goes to the edge its direction starts from.
    const Qt::LayoutDirection direction = own ? Qt::LayoutDirectionAuto : editor.layoutDirection();
    const Qt::Alignment alignment = own ? Qt::AlignJustify : Qt::AlignLeft;
    // This runs on every contents change, so the document's option is set again only when the
    // direction or alignment really differs.
    if (option.textDirection() == direction && option.alignment() == alignment)
        return;
    option.setTextDirection(direction);
    option.setAlignment(alignment);
    document->setDefaultTextOption(option);
}
} // namespace

void layOutParagraphsInTheirOwnDirection(ui::TextView& view) {
    QPlainTextEdit* editor = view.editor();
    if (!editor)
        return;
    if (!editor->property(kFollowsParagraphs).toBool()) {
        editor->setProperty(kFollowsParagraphs, true);
        QPointer<QPlainTextEdit> guarded(editor);
        // The editor is the context object, so the connection ends with it.
        QObject::connect(editor->document(), &QTextDocument::contentsChanged, editor, [guarded] {
            if (guarded)
                applyParagraphDirections(*guarded);
        });
    }
    // The signal covers later changes only; text already in the editor is handled here.
    applyParagraphDirections(*editor);
}

} // namespace TextViewRTLSupport
