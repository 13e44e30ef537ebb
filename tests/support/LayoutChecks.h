// The checks the screen harness makes on a window as it is shown, for the faults a person sees in a
// screenshot: a label whose text is cut although its row was not laid out to cut it (a wrapping or
// clipping label with lines left out), a label whose text runs out at a side of the window or of
// its superviews, a wrapping label that breaks a word in two where the name it is part of could
// break after a ".", "/", ":" or "-" ("org.freedesktop.DBus.Error.Servi|ceUnknown"), a visible button that
// shows neither an image nor a title, a popover that does not lie inside the window, or inside the sheet it
// is shown over; at the largest text size, a label whose font comes from a type category and is no larger
// than that category's font at the default size; right to left, a part that the UI layer places on the
// leading or trailing side standing on the side of left to right. Each finding names the view (its
// accessibility identifier, else its kind and text) and its frame in window points.
//
// Text fit. Besides the cuts across, a line of text is cut vertically where its ink reaches past its
// view: a label one line of which is taller than the label, a text field's text or placeholder, a
// segment's title. At the largest text size a text cut with an ellipsis that the default size shows
// whole is a finding for a control's title (a button's, a bar's, a segment's, a section header's)
// and for a label that kept the default line-break mode (its cut was never chosen). A mark drawn as
// a text glyph ("‹", "×", "☰") where its artwork belongs is a finding too, and so are the texts of
// two labels drawn over each other or run together on one line (closer than half a space).
//
// Bars. The back item is the accent's chevron: in the system's default blue, without its chevron,
// or pointing the wrong way for the layout direction, it is a finding.
//
// Images. An image view or button given an image name that has no artwork, or an image view whose
// image is all clear, shows nothing where a picture was meant. A switch almost none of whose pixels
// stand out from the colour behind it cannot be seen.
//
// Floating controls. A control floating over the content (the phone's menu tab, alone in a clear
// layer above the screens) that covers a row's text or image hides it: a finding, in the window of
// the rows or across the windows of one window surface.
//
// Text size. A label's font tells its type category (ui::Font::typeCategory: the type scale's fonts
// and operations set it, with the category's size at the default text size); fonts of a fixed size
// carry none and are not read, nor are labels of the default text size or smaller ones.
//
// Right to left. Only parts whose side the UI layer itself defines are read, each against its
// partner in the same container: a row's standard image (leading) and text, its detail in the
// value styles and its accessory (trailing); a navigation bar's back button and left items
// (leading) and right items (trailing), each on its half of the bar; a toolbar's items, in order
// from the leading side. The check needs no left-to-right screenshot of the same state (many cases
// save the right-to-left look alone, under names that do not pair up with the others), and it never
// reads a view a screen places by frames of its own, so frames set on purpose raise nothing.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QString>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <optional>
#include <vector>

namespace uitest {

struct LayoutFinding {
    QString view;  // accessibility identifier, else kind and shown text
    QRectF frame;  // in window points
    QString fault; // what is wrong, in a few words
};

namespace detail {

inline QRectF rectInWindow(ui::View& view, const QRectF& rect, ui::Window& window) {
    return QRectF(QPointF(view.mapTo(&window, rect.topLeft().toPoint())), rect.size());
}

// The part of the window across which the view's text may run (views do not clip their
// subviews): the window; under a scroll view that scrolls only up and down, the scroll view's
// width; under one that scrolls sideways, anywhere (its content moves into sight). Null: anywhere.
inline std::optional<QRectF> roomAcrossInWindow(ui::View& view, ui::Window& window) {
    for (QWidget* above = view.parentWidget(); above && above != &window; above = above->parentWidget()) {
        // A row whose content slides past its own edge (an editing row's delete confirmation pushes
        // it aside as the platform does) cuts that content on purpose.
        if (auto* cell = dynamic_cast<ui::TableViewCell*>(above);
            cell && cell->contentView() &&
            !cell->bounds().adjusted(-0.5, -0.5, 0.5, 0.5).contains(cell->contentView()->frame()))
            return std::nullopt;
        auto* scroll = dynamic_cast<ui::ScrollView*>(above);
        if (!scroll)
            continue;
        if (scroll->contentSize().width() > scroll->width() + 0.5)
            return std::nullopt;
        // Across only: a list moved up or down out of sight (a page scrolled past it) still has
        // its width.
        const double left = std::max(0.0, double(above->mapTo(&window, QPoint(0, 0)).x()));
        const double right = std::min(double(window.width()),
                                      double(above->mapTo(&window, QPoint(0, 0)).x()) + above->width());
        return QRectF(left, 0, std::max(0.0, right - left), window.height());
    }
    return QRectF(QPointF(), QSizeF(window.size()));
}

inline bool isShown(ui::View& view, ui::Window& window) {
    if (view.window() != &window || !view.isVisibleTo(&window) || view.effectiveAlpha() < 0.01)
        return false;
    return view.width() >= 1 && view.height() >= 1;
}

inline QString nameOf(ui::View& view, const QString& text) {
    if (!view.accessibilityIdentifier().isEmpty())
        return view.accessibilityIdentifier();
    QString name = dynamic_cast<ui::Button*>(&view)      ? QStringLiteral("button")
                   : dynamic_cast<ui::Label*>(&view)     ? QStringLiteral("label")
                   : dynamic_cast<ui::ImageView*>(&view) ? QStringLiteral("image view")
                                                         : QStringLiteral("view");
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.left(40));
    return name;
}

// Whether the view draws anything of its own (a button that paints its face itself): its picture
// holds more than one colour.
inline bool drawsSomething(ui::View& view) {
    const QImage picture = view.grab().toImage();
    if (picture.isNull())
        return false;
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != first)
                return true;
    return false;
}

inline bool cutsOnPurpose(ui::LineBreakMode mode) {
    return mode == ui::LineBreakMode::TruncateHead || mode == ui::LineBreakMode::TruncateTail ||
           mode == ui::LineBreakMode::TruncateMiddle;
}

inline bool atLargestTextSize() {
    return ui::Application::sharedApplication().preferredContentSizeCategory() ==
           QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge);
}

// The fonts the label's text is drawn in: each run's own, else the label's.
inline std::vector<ui::Font> fontsOf(const ui::Label& label) {
    std::vector<ui::Font> fonts;
    for (const auto& run : label.attributedText().runs())
        fonts.push_back(run.attributes.font.value_or(label.font()));
    if (fonts.empty())
        fonts.push_back(label.font());
    return fonts;
}

// The label's font of a type category that is no larger than the category's default size, if any.
inline std::optional<ui::Font> categoryFontNotGrown(const ui::Label& label) {
    for (const auto& font : fontsOf(label))
        if (!font.typeCategory().isEmpty() && font.pointSize() <= font.typeCategoryDefaultSize() + 0.01)
            return font;
    return std::nullopt;
}

// The direct subview of `container` with the identifier, shown in the window, or null.
inline ui::View* shownPart(ui::View* container, const QString& identifier, ui::Window& window) {
    if (!container)
        return nullptr;
    for (const auto& sub : container->subviews())
        if (sub->accessibilityIdentifier() == identifier && isShown(*sub, window))
            return sub.get();
    return nullptr;
}

inline bool showsText(ui::View* view) {
    auto* label = dynamic_cast<ui::Label*>(view);
    return label && !label->text().trimmed().isEmpty();
}

inline QString titleOf(ui::View& view) {
    auto* button = dynamic_cast<ui::Button*>(&view);
    return button ? button->currentTitle() : QString();
}

inline double centreXInWindow(ui::View& view, ui::Window& window) {
    return rectInWindow(view, view.bounds(), window).center().x();
}

// Whether a wrapping label's line ends inside a word (between two letters or digits) of a token
// (the text between blanks) that has a ".", "/", ":" or "-" earlier on that line: a name broken
// mid-word where it could have broken at a separator.
inline bool breaksANameMidWord(const ui::Label& label, double width) {
    const QString& text = label.attributedText().string();
    const ui::TextStyle style{label.font(), label.textColor(), label.textAlignment(), label.lineBreakMode(),
                              label.numberOfLines()};
    const auto lines = ui::TextRendering::laidLines(label.attributedText(), style, QSizeF(width, 0));
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const qsizetype end = lines[i].end;
        if (end <= lines[i].start || end >= text.size() || !text.at(end - 1).isLetterOrNumber() ||
            !text.at(end).isLetterOrNumber())
            continue;
        for (qsizetype at = end - 1; at >= lines[i].start && !text.at(at).isSpace(); --at)
            if (QStringView(u".:/-").contains(text.at(at)))
                return true;
    }
    return false;
}

inline LayoutFinding finding(ui::View& view, ui::Window& window, const QString& name, const QString& fault) {
    return {name, rectInWindow(view, view.bounds(), window), fault};
}

// ---- Text fit: lines cut at their top or bottom, the text controls draw, cuts at the largest size ----
//
// A piece of text as a view draws it: its runs (text and font), the top of its line and what cuts it,
// in the view's bounds. Labels, text fields (their text and placeholder) and segments are read alike.
struct DrawnLine {
    std::vector<std::pair<QString, ui::Font>> runs;
    double lineTop = 0;
    QRectF clip;
};

// How far the line's ink reaches past its clip at the top or bottom, in points (0 or less: inside).
inline double inkPastClip(const DrawnLine& line) {
    double ascent = 0;
    for (const auto& [text, font] : line.runs)
        ascent = std::max(ascent, QFontMetricsF(font.qfont()).ascent());
    const double baseline = line.lineTop + ascent;
    double past = 0;
    for (const auto& [text, font] : line.runs) {
        if (text.trimmed().isEmpty())
            continue;
        const QRectF ink = QFontMetricsF(font.qfont()).tightBoundingRect(text).translated(0, baseline);
        // Characters that draw nothing (a zero-width space standing for "nothing typed").
        if (ink.width() <= 0 || ink.height() <= 0)
            continue;
        past = std::max({past, ink.bottom() - line.clip.bottom(), line.clip.top() - ink.top()});
    }
    return past;
}

// A point of slack: a view's pixels cover its fractional frame.
inline bool inkCut(const DrawnLine& line) {
    return inkPastClip(line) > 1.0;
}

// The runs of an attributed text's first line, each in its own font or `base`.
inline std::vector<std::pair<QString, ui::Font>> firstLineRuns(const ui::AttributedString& text,
                                                               const ui::Font& base) {
    std::vector<std::pair<QString, ui::Font>> runs;
    const QString& string = text.string();
    qsizetype end = string.size();
    for (const QChar stop : {QChar(u'\n'), QChar(0x2028), QChar(0x2029)})
        if (const qsizetype at = string.indexOf(stop); at >= 0)
            end = std::min(end, at);
    if (text.runs().empty()) {
        runs.emplace_back(string.left(end), base);
        return runs;
    }
    for (const auto& run : text.runs())
        if (run.start < end)
            runs.emplace_back(string.mid(run.start, std::min(run.length, end - run.start)),
                              run.attributes.font.value_or(base));
    return runs;
}

// A label's first line when one line is taller than the label (it is drawn from the label's top and
// cut at its bottom); none when a line fits.
inline std::optional<DrawnLine> lineTallerThanLabel(const ui::Label& label) {
    const QRectF b = label.bounds();
    const double oneLine = label.textRectForBounds(QRectF(0, 0, b.width(), 1e6), 1).height();
    if (oneLine <= b.height() + 0.5)
        return std::nullopt;
    ui::Font base = label.font();
    if (label.displayedFontSize() < base.pointSize() - 0.01)
        base = base.fontWithSize(label.displayedFontSize());
    auto runs = firstLineRuns(label.attributedText(), base);
    // A cut line shows only what fits before its ellipsis.
    if (label.numberOfLines() == 1 && cutsOnPurpose(label.lineBreakMode()) && label.isTruncated()) {
        QString whole;
        for (const auto& [text, font] : runs)
            whole += text;
        const Qt::TextElideMode mode =
            label.lineBreakMode() == ui::LineBreakMode::TruncateHead     ? Qt::ElideLeft
            : label.lineBreakMode() == ui::LineBreakMode::TruncateMiddle ? Qt::ElideMiddle
                                                                         : Qt::ElideRight;
        runs = {{QFontMetricsF(base.qfont()).elidedText(whole, mode, b.width()), base}};
    }
    return DrawnLine{runs, 0, QRectF(QPointF(), b.size())};
}

// A line centred in `box` (as a text field's editor and a segment draw theirs), cut to `clip`.
inline DrawnLine centredLine(const QString& text, const ui::Font& font, const QRectF& box,
                             const QRectF& clip) {
    const double height = QFontMetricsF(font.qfont()).height();
    return DrawnLine{{{text, font}}, box.top() + (box.height() - height) / 2, clip};
}

// A text field's placeholder where the field draws it, cut to the field's bounds.
inline DrawnLine placeholderLine(const ui::TextField& field) {
    const QRectF r = field.placeholderRectForBounds(field.bounds());
    ui::TextStyle style;
    style.font = field.font();
    const double height =
        ui::TextRendering::boundingSize(field.attributedPlaceholder(), style, QSizeF(r.width(), 0)).height();
    const double top = field.contentVerticalAlignment() == ui::ContentVerticalAlignment::Top ? r.top() + 2
                       : field.contentVerticalAlignment() == ui::ContentVerticalAlignment::Bottom
                           ? r.bottom() - height - 2
                           : r.top() + (r.height() - height) / 2;
    return DrawnLine{firstLineRuns(field.attributedPlaceholder(), field.font()), top,
                     QRectF(QPointF(), field.bounds().size())};
}

inline QString notGrownFault(const ui::Font& font) {
    return QStringLiteral("%1 at %2 points at the largest text size, not above its default %3")
        .arg(font.typeCategory())
        .arg(font.pointSize())
        .arg(font.typeCategoryDefaultSize());
}

inline bool notGrown(const ui::Font& font) {
    return !font.typeCategory().isEmpty() && font.pointSize() <= font.typeCategoryDefaultSize() + 0.01;
}

// The font at its type category's default size (null for a font of a fixed size, which is the same
// at every text size).
inline std::optional<ui::Font> atDefaultSize(const ui::Font& font) {
    if (font.typeCategory().isEmpty())
        return std::nullopt;
    return font.fontWithSize(font.typeCategoryDefaultSize());
}

// Whether the label is a control's title: a button's, a bar's (its title or an item's) or a table
// section header's.
inline bool isControlTitle(const ui::Label& label) {
    if (dynamic_cast<ui::Button*>(label.superview()))
        return true;
    for (const ui::View* above = label.superview(); above; above = above->superview()) {
        if (dynamic_cast<const ui::NavigationBar*>(above) || dynamic_cast<const ui::Toolbar*>(above) ||
            dynamic_cast<const ui::TableViewHeaderFooterView*>(above))
            return true;
        if (auto* table = dynamic_cast<ui::TableView*>(above->superview()))
            for (qsizetype section = 0; section < table->numberOfSections(); ++section)
                if (table->headerViewForSection(section) == above)
                    return true;
    }
    return false;
}

// Whether the label's text, cut now, shows whole with its fonts at their default sizes in the same
// frame (null when a font of it has no type category: it is cut the same at every size).
inline bool wholeAtTheDefaultSize(const ui::Label& label) {
    const auto base = atDefaultSize(label.font());
    const ui::AttributedString& shown = label.attributedText();
    if (shown.runs().empty() && !base)
        return false;
    ui::AttributedString text = shown.runs().empty() ? shown : ui::AttributedString();
    for (const auto& run : shown.runs()) {
        ui::TextAttributes attributes = run.attributes;
        if (attributes.font) {
            attributes.font = atDefaultSize(*attributes.font);
            if (!attributes.font)
                return false;
        } else if (!base) {
            return false;
        }
        text.append(shown.string().mid(run.start, run.length), attributes);
    }
    auto probe = std::make_shared<ui::Label>(label.bounds());
    probe->setFont(base.value_or(label.font()));
    probe->setAttributedText(text);
    probe->setNumberOfLines(label.numberOfLines());
    probe->setLineBreakMode(label.lineBreakMode());
    probe->setAdjustsFontSizeToFitWidth(label.adjustsFontSizeToFitWidth());
    probe->setMinimumScaleFactor(label.minimumScaleFactor());
    return !probe->isTruncated();
}

// A mark drawn as a text glyph where an image belongs: the text is one arrow, chevron, check, cross or
// menu glyph, alone or set apart from words by a space ("‹ Back"). Arrows inside a sentence and
// quotation marks against their words are text.
inline bool isMarkGlyph(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x2039 || u == 0x203A || u == 0x00AB || u == 0x00BB || u == 0x00D7 ||
           (u >= 0x2190 && u <= 0x21FF) || (u >= 0x2794 && u <= 0x27BF) || (u >= 0x2713 && u <= 0x2718) ||
           u == 0x2630 || (u >= 0x25B2 && u <= 0x25C5);
}

inline bool glyphStandsForArtwork(const QString& shown) {
    const QString text = shown.trimmed();
    if (text.isEmpty() || text.size() > 64)
        return false;
    if (text.size() == 1)
        return isMarkGlyph(text.front());
    const bool leading = isMarkGlyph(text.front()) && text.at(1).isSpace();
    const bool trailing = isMarkGlyph(text.back()) && text.at(text.size() - 2).isSpace();
    return leading || trailing;
}

// Whether an image's mark points left: its middle row's ink lies left of its top and bottom rows' (a
// chevron "<").
inline std::optional<bool> pointsLeft(const ui::Image& image) {
    const QImage picture = image.qimage().convertToFormat(QImage::Format_ARGB32);
    if (picture.height() < 6)
        return std::nullopt;
    const auto inkX = [&](int y) -> std::optional<double> {
        double sum = 0, weight = 0;
        for (int x = 0; x < picture.width(); ++x) {
            const int alpha = qAlpha(picture.pixel(x, y));
            sum += alpha * x;
            weight += alpha;
        }
        return weight > 0 ? std::optional<double>(sum / weight) : std::nullopt;
    };
    const auto middle = inkX(picture.height() / 2);
    const auto top = inkX(picture.height() / 5);
    const auto bottom = inkX(picture.height() - 1 - picture.height() / 5);
    if (!middle || !top || !bottom)
        return std::nullopt;
    return *middle < std::min(*top, *bottom);
}

// The text findings of one view: labels (a line cut at the bottom, a glyph for artwork, a cut at the
// largest text size that the default size shows whole), text fields (text or placeholder cut at the
// top or bottom, a font not grown) and segments (titles cut at the top or bottom or at the largest
// text size, a font not grown).
inline void checkTextFit(ui::View& view, ui::Window& window, bool largestText,
                         std::vector<LayoutFinding>& out) {
    if (auto* label = dynamic_cast<ui::Label*>(&view)) {
        if (label->text().trimmed().isEmpty())
            return;
        const QString name = nameOf(view, label->text());
        if (const auto line = lineTallerThanLabel(*label); line && inkCut(*line))
            out.push_back(finding(view, window, name,
                                  QStringLiteral("a line of text taller than its label, cut at its bottom")));
        if (glyphStandsForArtwork(label->text()))
            out.push_back(finding(view, window, name,
                                  QStringLiteral("a mark drawn as a text glyph where its artwork belongs")));
        if (largestText && label->isTruncated() && cutsOnPurpose(label->lineBreakMode()) &&
            (isControlTitle(*label) || !label->isLineBreakModeChosen()) && wholeAtTheDefaultSize(*label))
            out.push_back(finding(
                view, window, name,
                isControlTitle(*label)
                    ? QStringLiteral(
                          "a control's title cut at the largest text size, whole at the default size")
                    : QStringLiteral("text cut at the largest text size, whole at the default size")));
        return;
    }
    if (auto* field = dynamic_cast<ui::TextField*>(&view)) {
        const QString shown = field->text().isEmpty() ? field->placeholder() : field->text();
        if (shown.trimmed().isEmpty())
            return;
        const QString name = nameOf(view, shown);
        DrawnLine line = placeholderLine(*field);
        if (!field->text().isEmpty() && field->editor()) {
            const QRectF editor = QRectF(field->editor()->geometry());
            line = centredLine(field->isSecureTextEntry() ? QString(field->text().size(), QChar(0x2022))
                                                          : field->text(),
                               field->font(), editor, editor);
        }
        if (inkCut(line))
            out.push_back(
                finding(view, window, name, QStringLiteral("a text field's text cut at its top or bottom")));
        if (largestText && notGrown(field->font()))
            out.push_back(finding(view, window, name, notGrownFault(field->font())));
        return;
    }
    if (auto* control = dynamic_cast<ui::SegmentedControl*>(&view)) {
        const ui::Font font = control->titleTextAttributesForState(ui::ControlStateNormal)
                                  .font.value_or(ui::Font::systemFontOfSize(13));
        const QRectF bounds(QPointF(), control->bounds().size());
        for (const auto& segment : control->segments()) {
            const QString name =
                nameOf(view, segment.title) + QStringLiteral(" (segment \"%1\")").arg(segment.title);
            if (inkCut(centredLine(segment.shownTitle, segment.font, segment.frame, bounds)))
                out.push_back(finding(view, window, name,
                                      QStringLiteral("a segment's title cut at its top or bottom")));
            const auto whole = atDefaultSize(font);
            if (largestText && segment.cut && whole &&
                QFontMetricsF(whole->qfont()).horizontalAdvance(segment.title) <=
                    segment.frame.width() - 2 * ui::SegmentedControl::kTitleSideMargin)
                out.push_back(finding(
                    view, window, name,
                    QStringLiteral(
                        "a control's title cut at the largest text size, whole at the default size")));
        }
        if (largestText && notGrown(font))
            out.push_back(finding(view, window, nameOf(view, {}), notGrownFault(font)));
    }
}

// Where a label's text is drawn, in window points: its aligned line box narrowed to the ink of its
// first and last lines (the space above capitals and below the baseline is empty), within the label.
inline std::optional<QRectF> inkRectInWindow(ui::Label& label, ui::Window& window) {
    const QRectF b = label.bounds();
    const QRectF text = label.textRectForBounds(b, label.numberOfLines());
    if (text.width() < 0.5 || text.height() < 0.5)
        return std::nullopt;
    ui::Font base = label.font();
    if (label.displayedFontSize() < base.pointSize() - 0.01)
        base = base.fontWithSize(label.displayedFontSize());
    const QFontMetricsF metrics(base.qfont());
    const QRectF tight = metrics.tightBoundingRect(label.text().simplified());
    // As the text layer aligns: a run's own alignment wins; natural is the layout direction's
    // leading edge.
    ui::TextAlignment alignment = label.textAlignment();
    for (const auto& run : label.attributedText().runs())
        if (run.attributes.alignment)
            alignment = *run.attributes.alignment;
    if (alignment == ui::TextAlignment::Natural)
        alignment = QGuiApplication::layoutDirection() == Qt::RightToLeft ? ui::TextAlignment::Right
                                                                          : ui::TextAlignment::Left;
    const double x = alignment == ui::TextAlignment::Right    ? b.width() - text.width()
                     : alignment == ui::TextAlignment::Center ? (b.width() - text.width()) / 2
                                                              : 0;
    const double top = std::max(0.0, (b.height() - text.height()) / 2);
    const double lastBaseline = top + text.height() - metrics.descent();
    const QRectF ink(QPointF(x, top + metrics.ascent() + tight.top()),
                     QPointF(x + text.width(), lastBaseline + tight.bottom()));
    QRectF shown = rectInWindow(label, ink & QRectF(QPointF(), b.size()), window);
    // Cut to what the superviews show (a row scrolled out of its list shows nothing).
    for (const QWidget* above = label.parentWidget(); above && above != &window;
         above = above->parentWidget())
        shown &= QRectF(QPointF(above->mapTo(&window, QPoint(0, 0))), QSizeF(above->size()));
    if (shown.width() < 0.5 || shown.height() < 0.5)
        return std::nullopt;
    return shown;
}

// Whether something drawn over the label covers the point: a view that takes touches there outside
// the label's branch, or a view drawn after its branch with an opaque fill (a bar over the rows
// scrolled under it).
inline bool coveredAt(const ui::View& label, const QPointF& point, ui::Window& window) {
    // The topmost view that takes touches there, when it is not the label's own branch (a sheet's
    // row over the list it is shown from).
    if (const QWidget* top = window.childAt(point.toPoint());
        top && top != &label && !top->isAncestorOf(&label))
        return true;
    // Within the label's layer (the window's own subviews stack as layers: compared apart).
    for (const QWidget* branch = &label; branch && branch != &window; branch = branch->parentWidget()) {
        const QWidget* parent = branch->parentWidget();
        if (!parent || parent == &window)
            break;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(branch)) + 1; i < siblings.size(); ++i) {
            auto* above = dynamic_cast<ui::View*>(siblings[i]);
            if (!above || !isShown(*above, window) || above->backgroundBrush().style() != Qt::SolidPattern ||
                above->backgroundColor().alphaF() < 0.8)
                continue;
            if (rectInWindow(*above, above->bounds(), window).contains(point))
                return true;
        }
    }
    return false;
}

// The window's subview (a layer: the screens, a sheet, a popover's layer) that holds the view.
inline const QWidget* layerOf(const QWidget& view, const ui::Window& window) {
    const QWidget* layer = &view;
    while (layer->parentWidget() && layer->parentWidget() != &window)
        layer = layer->parentWidget();
    return layer;
}

// The label's own drawing (its text, without what is behind it) in window pixels at scale 1.
inline QImage drawingInWindow(ui::Label& label, ui::Window& window) {
    QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    label.render(&picture, label.mapTo(&window, QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
    return picture;
}

// Whether the two labels' letters cover the same pixels within `area` (window points): rectangles
// that overlap only where one text has no letters (a descender's line over a subtitle's gap) pass.
inline bool inkOverlaps(ui::Label& a, ui::Label& b, const QRectF& area, ui::Window& window) {
    const QImage first = drawingInWindow(a, window);
    const QImage second = drawingInWindow(b, window);
    const QRect pixels = area.toAlignedRect() & first.rect();
    int shared = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            shared += qAlpha(first.pixel(x, y)) > 96 && qAlpha(second.pixel(x, y)) > 96;
    return shared >= 2;
}

inline bool hasFill(const ui::View& view) {
    return view.backgroundBrush().style() != Qt::NoBrush && view.backgroundColor().alpha() > 0;
}

// Texts of two labels of one layer drawn over each other, or run together on one line with less
// than about half a space of the larger text between them ("52" beside "20" reading "5220").
inline void checkTextsApart(const std::vector<ui::Label*>& labels, ui::Window& window,
                            std::vector<LayoutFinding>& out) {
    struct Shown {
        ui::Label* label;
        QRectF ink;
        const QWidget* layer;
    };
    std::vector<Shown> shown;
    for (ui::Label* label : labels) {
        const auto ink = inkRectInWindow(*label, window);
        if (ink && !coveredAt(*label, ink->center(), window))
            shown.push_back({label, *ink, layerOf(*label, window)});
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& a = shown[i];
            const Shown& b = shown[j];
            // A label with a fill of its own covers what lies under it (a current-time badge over
            // the hour it stands at).
            if (a.layer != b.layer || a.label->isAncestorOf(b.label) || b.label->isAncestorOf(a.label) ||
                hasFill(*a.label) || hasFill(*b.label))
                continue;
            const double across =
                std::min(a.ink.right(), b.ink.right()) - std::max(a.ink.left(), b.ink.left());
            const double down = std::min(a.ink.bottom(), b.ink.bottom()) - std::max(a.ink.top(), b.ink.top());
            const double lower = std::min(a.ink.height(), b.ink.height());
            const bool over =
                across > 0.5 && down > 0.5 && inkOverlaps(*a.label, *b.label, a.ink & b.ink, window);
            // Closer than about half a space of the larger text: read as one word.
            const double space = std::max(QFontMetricsF(a.label->font().qfont()).horizontalAdvance(u' '),
                                          QFontMetricsF(b.label->font().qfont()).horizontalAdvance(u' '));
            const bool together = !over && down > lower / 2 && across > -0.6 * space && across < 0.5;
            if (over || together)
                out.push_back({nameOf(*a.label, a.label->text()), a.ink,
                               (over ? QStringLiteral("text drawn over another text (%1)")
                                     : QStringLiteral("text run together with another text (%1)"))
                                   .arg(nameOf(*b.label, b.label->text()))});
        }
}

// ---- Bars: the back item's look ----
//
// The back item is the accent's chevron with its title: an item in the system's default blue was
// shown where no accent reaches it (a container other than the application's), and right to left its
// chevron points right.
inline void checkBackItem(ui::NavigationBar& bar, ui::Window& window, bool rightToLeft,
                          std::vector<LayoutFinding>& out) {
    ui::Button* back = bar.backButton();
    if (!back || !isShown(*back, window))
        return;
    const QString name = nameOf(*back, back->currentTitle());
    if (back->tintColor() == ui::systemTintColor())
        out.push_back(finding(*back, window, name,
                              QStringLiteral("a back item in the system's default blue, not the accent")));
    const ui::Image chevron = back->currentImage();
    if (chevron.isNull()) {
        out.push_back(finding(*back, window, name, QStringLiteral("a back item without its chevron")));
        return;
    }
    if (const auto left = pointsLeft(chevron); left && *left == rightToLeft)
        out.push_back(finding(*back, window, name,
                              rightToLeft
                                  ? QStringLiteral("a back chevron pointing left in right to left")
                                  : QStringLiteral("a back chevron pointing right in left to right")));
}

// ---- Images that show nothing ----
//
// An image view or button given an image name that has no artwork, or an image whose pixels are all
// clear, shows nothing where the screen meant a picture.
inline bool drawsNothing(const ui::Image& image) {
    const QImage picture = image.qimage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 8)
                return false;
    return true;
}

inline void checkShownImage(ui::View& view, ui::Window& window, std::vector<LayoutFinding>& out) {
    if (auto* imageView = dynamic_cast<ui::ImageView*>(&view)) {
        const ui::Image& image = imageView->image();
        if (image.isNull() && !image.name().isEmpty())
            out.push_back(
                finding(view, window, nameOf(view, {}),
                        QStringLiteral("an image view given the image name \"%1\", which has no artwork")
                            .arg(image.name())));
        else if (!image.isNull() && drawsNothing(image))
            out.push_back(finding(view, window, nameOf(view, {}),
                                  QStringLiteral("an image view whose image draws nothing")));
        return;
    }
    if (auto* button = dynamic_cast<ui::Button*>(&view)) {
        const ui::Image image = button->currentImage();
        if (image.isNull() && !image.name().isEmpty())
            out.push_back(finding(view, window, nameOf(view, button->currentTitle()),
                                  QStringLiteral("a button given the image name \"%1\", which has no artwork")
                                      .arg(image.name())));
    }
}

// ---- Switches that hardly show ----
//
// A switch is read in its own drawing over the colour behind it (the nearest superview with an opaque
// fill, else white): when almost none of its pixels stand out from that colour (an off track drawn as
// a faint outline on a white row), a person cannot see it.
inline QColor colourBehind(const ui::View& view) {
    for (const ui::View* above = view.superview(); above; above = above->superview())
        if (above->backgroundBrush().style() == Qt::SolidPattern && above->backgroundColor().alpha() == 255)
            return above->backgroundColor();
    return Qt::white;
}

// The share of the view's pixels that differ from the colour behind it by at least a fifth of the
// grey scale.
inline double standingOut(ui::View& view) {
    QImage drawn(view.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage over(drawn.size(), QImage::Format_ARGB32);
    over.fill(colourBehind(view));
    {
        QPainter painter(&over);
        painter.drawImage(0, 0, drawn);
    }
    const int behind = qGray(colourBehind(view).rgb());
    qsizetype standing = 0;
    for (int y = 0; y < over.height(); ++y)
        for (int x = 0; x < over.width(); ++x)
            standing += std::abs(qGray(over.pixel(x, y)) - behind) >= 51;
    return over.isNull() ? 1.0 : double(standing) / double(over.width() * over.height());
}

inline void checkSwitch(ui::View& view, ui::Window& window, std::vector<LayoutFinding>& out) {
    auto* toggle = dynamic_cast<ui::Switch*>(&view);
    if (!toggle || standingOut(view) >= 0.1)
        return;
    out.push_back(finding(view, window, nameOf(view, {}),
                          toggle->isOn()
                              ? QStringLiteral("a switch (on) that hardly shows against its background")
                              : QStringLiteral("a switch (off) that hardly shows against its background")));
}

// Every text, bar and image finding in the window (part of layoutFindings).
inline void appendTextBarAndImageFindings(ui::Window& window, std::vector<LayoutFinding>& out) {
    const bool largestText = atLargestTextSize();
    const bool rightToLeft = ui::Application::sharedApplication().isRightToLeft();
    std::vector<ui::Label*> labels;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        auto* view = dynamic_cast<ui::View*>(widget);
        if (!view || !isShown(*view, window))
            continue;
        if (auto* label = dynamic_cast<ui::Label*>(view); label && !label->text().trimmed().isEmpty())
            labels.push_back(label);
        checkTextFit(*view, window, largestText, out);
        checkShownImage(*view, window, out);
        checkSwitch(*view, window, out);
        if (auto* bar = dynamic_cast<ui::NavigationBar*>(view))
            checkBackItem(*bar, window, rightToLeft, out);
    }
    checkTextsApart(labels, window, out);
}

// Right to left: a row's leading parts at its right, trailing parts at its left.
inline void checkMirroredRow(ui::TableViewCell& cell, ui::Window& window, std::vector<LayoutFinding>& out) {
    ui::View* content = cell.contentView();
    ui::View* text = shownPart(content, QStringLiteral("CellTextLabel"), window);
    if (!showsText(text))
        return;
    const QString row = QStringLiteral(" (row \"%1\")").arg(static_cast<ui::Label*>(text)->text().left(40));
    const double textX = centreXInWindow(*text, window);
    auto* image = dynamic_cast<ui::ImageView*>(shownPart(content, QStringLiteral("CellImageView"), window));
    if (image && !image->image().isNull() && centreXInWindow(*image, window) < textX)
        out.push_back(finding(*image, window, QStringLiteral("CellImageView") + row,
                              QStringLiteral("a row's leading image left of its text in right to left")));
    if (cell.style() == ui::TableViewCellStyle::Value1 || cell.style() == ui::TableViewCellStyle::Value2) {
        ui::View* detail = shownPart(content, QStringLiteral("CellDetailTextLabel"), window);
        if (showsText(detail) && centreXInWindow(*detail, window) > textX)
            out.push_back(
                finding(*detail, window, QStringLiteral("CellDetailTextLabel") + row,
                        QStringLiteral("a row's trailing detail right of its text in right to left")));
    }
    std::vector<ui::View*> trailing{shownPart(&cell, QStringLiteral("CellDetailButton"), window)};
    if (const auto accessory = cell.accessoryView();
        accessory && accessory->superview() == &cell && isShown(*accessory, window))
        trailing.push_back(accessory.get());
    for (ui::View* part : trailing)
        if (part && centreXInWindow(*part, window) > textX)
            out.push_back(
                finding(*part, window, nameOf(*part, {}) + row,
                        QStringLiteral("a row's trailing accessory right of its text in right to left")));
}

// Right to left: the back button and left items on the bar's right half, right items on its left.
inline void checkMirroredBar(ui::NavigationBar& bar, ui::Window& window, std::vector<LayoutFinding>& out) {
    ui::NavigationItem* top = bar.topItem();
    if (!top)
        return;
    const double middle = rectInWindow(bar, bar.bounds(), window).center().x();
    auto check = [&](ui::View* view, bool leading) {
        if (!view || view->superview() != &bar || !isShown(*view, window))
            return;
        const double x = centreXInWindow(*view, window);
        if (leading ? x < middle : x > middle)
            out.push_back(finding(
                *view, window, nameOf(*view, titleOf(*view)),
                leading ? QStringLiteral("a bar's leading item on its left half in right to left")
                        : QStringLiteral("a bar's trailing item on its right half in right to left")));
    };
    check(bar.backButton(), true);
    for (const auto& item : top->leftBarButtonItems())
        if (!item->isSpace())
            check(item->barView().get(), true);
    for (const auto& item : top->rightBarButtonItems())
        if (!item->isSpace())
            check(item->barView().get(), false);
}

// Right to left: a toolbar's items from its right edge to its left, in their order.
inline void checkMirroredToolbar(ui::Toolbar& toolbar, ui::Window& window, std::vector<LayoutFinding>& out) {
    ui::View* previous = nullptr;
    for (const auto& item : toolbar.items()) {
        if (item->isSpace())
            continue;
        ui::View* view = item->barView().get();
        if (!view || view->superview() != &toolbar || !isShown(*view, window))
            continue;
        if (previous && centreXInWindow(*view, window) > centreXInWindow(*previous, window))
            out.push_back(
                finding(*view, window, nameOf(*view, titleOf(*view)),
                        QStringLiteral("a toolbar's items in left-to-right order in right to left")));
        previous = view;
    }
}

// ---- Controls floating over rows ----
//
// A control that floats over the content hides what it covers: an image view or button taking
// touches whose superviews and window draw no fill (the phone's menu tab, alone in its layer above
// the mail client). A row's text or image under the control's drawing (an image view's image as
// its content mode places it, not the touch area around it) is a finding, unless something with a
// fill is drawn between the two (the menu's dimming overlay while the menu is out).

// The view's rectangle in global points, cut to what its superviews and window show.
inline QRectF shownGlobalRect(ui::View& view, const QRectF& rect, ui::Window& window) {
    QRectF shown = rectInWindow(view, rect & QRectF(QPointF(), QSizeF(view.size())), window);
    for (const QWidget* above = view.parentWidget(); above && above != &window; above = above->parentWidget())
        shown &= QRectF(QPointF(above->mapTo(&window, QPoint(0, 0))), QSizeF(above->size()));
    shown &= QRectF(QPointF(), QSizeF(window.size()));
    return shown.translated(QPointF(window.mapToGlobal(QPoint(0, 0))));
}

// What an image view draws (its image as the content mode places it), else the whole view.
inline QRectF drawnRect(ui::View& view) {
    if (auto* imageView = dynamic_cast<ui::ImageView*>(&view)) {
        const ui::Image image = imageView->displayedImage();
        if (image.isNull())
            return {};
        return ui::rectForContentMode(view.contentMode(), image.size(), view.bounds());
    }
    return view.bounds();
}

inline bool floatsOverContent(ui::View& view, ui::Window& window) {
    if (!view.isUserInteractionEnabled() ||
        (!dynamic_cast<ui::ImageView*>(&view) && !dynamic_cast<ui::Button*>(&view)))
        return false;
    for (QWidget* above = view.parentWidget(); above; above = above->parentWidget()) {
        if (dynamic_cast<ui::TableViewCell*>(above))
            return false;
        if (auto* container = dynamic_cast<ui::View*>(above); container && hasFill(*container))
            return false;
        if (above == &window)
            break;
    }
    return true;
}

inline bool inARow(const QWidget& view) {
    for (const QWidget* above = view.parentWidget(); above; above = above->parentWidget())
        if (dynamic_cast<const ui::TableViewCell*>(above))
            return true;
    return false;
}

} // namespace detail

// The findings of controls floating over rows, the windows given back to front: a control is read
// against the rows of the windows below its own and, unless `acrossWindowsOnly`, of its own window
// drawn before it. Each finding's frame is the control's drawing in its window's points.
inline std::vector<LayoutFinding> floatingControlFindings(const std::vector<ui::Window*>& backToFront,
                                                          bool acrossWindowsOnly = false) {
    struct Drawn {
        ui::View* view;
        ui::Window* window;
    };
    // Every shown view in drawing order: windows back to front, each view before its subviews, and
    // subviews in their stacking order.
    std::vector<Drawn> drawn;
    for (ui::Window* window : backToFront) {
        window->layoutIfNeeded();
        if (detail::isShown(*window, *window))
            drawn.push_back({window, window});
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<ui::View*>(widget); view && detail::isShown(*view, *window))
                drawn.push_back({view, window});
    }
    std::vector<LayoutFinding> findings;
    for (size_t c = 0; c < drawn.size(); ++c) {
        ui::View& control = *drawn[c].view;
        ui::Window& controlWindow = *drawn[c].window;
        if (&control == &controlWindow || !detail::floatsOverContent(control, controlWindow))
            continue;
        const QRectF covering = detail::shownGlobalRect(control, detail::drawnRect(control), controlWindow);
        if (covering.width() < 0.5 || covering.height() < 0.5)
            continue;
        for (size_t p = 0; p < c; ++p) {
            ui::View& part = *drawn[p].view;
            ui::Window& partWindow = *drawn[p].window;
            if ((acrossWindowsOnly && &partWindow == &controlWindow) || !detail::inARow(part) ||
                part.isAncestorOf(&control))
                continue;
            std::optional<QRectF> shown;
            QString what;
            if (auto* label = dynamic_cast<ui::Label*>(&part); label && !label->text().trimmed().isEmpty()) {
                if (const auto ink = detail::inkRectInWindow(*label, partWindow))
                    shown = ink->translated(QPointF(partWindow.mapToGlobal(QPoint(0, 0))));
                what = QStringLiteral("a row's text \"%1\"").arg(label->text().left(40));
            } else if (auto* image = dynamic_cast<ui::ImageView*>(&part);
                       image && !image->displayedImage().isNull() &&
                       !detail::drawsNothing(image->displayedImage())) {
                shown = detail::shownGlobalRect(part, detail::drawnRect(part), partWindow);
                what = image->displayedImage().name().isEmpty()
                           ? QStringLiteral("a row's image")
                           : QStringLiteral("a row's image \"%1\"").arg(image->displayedImage().name());
            }
            if (!shown)
                continue;
            const QRectF overlap = *shown & covering;
            if (overlap.width() < 0.5 || overlap.height() < 0.5)
                continue;
            // Something with a fill drawn between them hides the row there already.
            bool hidden = false;
            for (size_t b = p + 1; b < c && !hidden; ++b) {
                ui::View& between = *drawn[b].view;
                if (between.isAncestorOf(&control) || !detail::hasFill(between) ||
                    between.backgroundColor().alphaF() * between.effectiveAlpha() < 0.5)
                    continue;
                hidden = detail::shownGlobalRect(between, between.bounds(), *drawn[b].window)
                             .contains(overlap.center());
            }
            if (hidden)
                continue;
            findings.push_back({detail::nameOf(control, {}),
                                covering.translated(-QPointF(controlWindow.mapToGlobal(QPoint(0, 0)))),
                                QStringLiteral("a floating control covering ") + what});
        }
    }
    return findings;
}

namespace detail {

// The sheet the popover is shown over: the topmost form or page sheet under the popover's layer.
inline std::optional<QRectF> sheetUnder(ui::View& popover, ui::Window& window) {
    const ui::View* layer = popover.superview();
    std::optional<QRectF> sheet;
    for (const auto& above : window.subviews()) {
        if (above.get() == layer)
            return sheet;
        if (!isShown(*above, window))
            continue;
        for (const auto& shown : above->subviews())
            if (ui::ViewController::sheetViewHolding(*shown) == shown.get() && isShown(*shown, window))
                sheet = rectInWindow(*shown, shown->bounds(), window);
    }
    return std::nullopt;
}

} // namespace detail

// Every finding in the window as laid out now (empty: nothing to report).
inline std::vector<LayoutFinding> layoutFindings(ui::Window& window) {
    window.layoutIfNeeded();
    std::vector<LayoutFinding> findings;
    const bool largestText = detail::atLargestTextSize();
    const bool rightToLeft = ui::Application::sharedApplication().isRightToLeft();
    const QRectF windowRect(QPointF(), QSizeF(window.size()));
    // By dynamic_cast: ui::View has no meta-object of its own, so findChildren would take any widget.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        auto* view = dynamic_cast<ui::View*>(widget);
        if (!view || !detail::isShown(*view, window))
            continue;
        const QRectF frame = detail::rectInWindow(*view, view->bounds(), window);
        if (auto* label = dynamic_cast<ui::Label*>(view); label && !label->text().trimmed().isEmpty()) {
            const QString name = detail::nameOf(*view, label->text());
            if (label->isTruncated() && !detail::cutsOnPurpose(label->lineBreakMode()))
                findings.push_back(
                    {name, frame, QStringLiteral("text cut in a label laid out to wrap or clip")});
            if (label->numberOfLines() != 1 && !detail::cutsOnPurpose(label->lineBreakMode()) &&
                detail::breaksANameMidWord(*label, view->bounds().width()))
                findings.push_back(
                    {name, frame, QStringLiteral("a name broken mid-word, not after a separator")});
            const QRectF text = detail::rectInWindow(
                *view, label->textRectForBounds(view->bounds(), label->numberOfLines()), window);
            // Across only: rows that run out at the bottom are scrolled to, text cut at a side is lost.
            // Half a point of slack for rounding of the text's metrics.
            const auto room = detail::roomAcrossInWindow(*view, window);
            if (room && (text.left() < room->left() - 0.5 || text.right() > room->right() + 0.5))
                findings.push_back(
                    {name, frame, QStringLiteral("text runs out of the window or its superviews")});
            if (largestText)
                if (const auto font = detail::categoryFontNotGrown(*label))
                    findings.push_back(
                        {name, frame,
                         QStringLiteral("%1 at %2 points at the largest text size, not above its default %3")
                             .arg(font->typeCategory())
                             .arg(font->pointSize())
                             .arg(font->typeCategoryDefaultSize())});
            continue;
        }
        if (rightToLeft) {
            if (auto* cell = dynamic_cast<ui::TableViewCell*>(view))
                detail::checkMirroredRow(*cell, window, findings);
            else if (auto* bar = dynamic_cast<ui::NavigationBar*>(view))
                detail::checkMirroredBar(*bar, window, findings);
            else if (auto* toolbar = dynamic_cast<ui::Toolbar*>(view))
                detail::checkMirroredToolbar(*toolbar, window, findings);
        }
        if (auto* button = dynamic_cast<ui::Button*>(view)) {
            const bool hasContent = !button->currentTitle().trimmed().isEmpty() ||
                                    !button->currentImage().isNull() ||
                                    !button->backgroundImageForState(button->state()).isNull() ||
                                    !button->attributedTitleForState(button->state()).string().isEmpty();
            if (!hasContent && !detail::drawsSomething(*button))
                findings.push_back({detail::nameOf(*view, {}), frame,
                                    QStringLiteral("a button with neither image nor title")});
            continue;
        }
        if (view->accessibilityIdentifier() == QStringLiteral("PopoverView")) {
            if (!windowRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame))
                findings.push_back(
                    {QStringLiteral("PopoverView"), frame, QStringLiteral("a popover out of the window")});
            if (const auto sheet = detail::sheetUnder(*view, window);
                sheet && !sheet->adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame))
                findings.push_back({QStringLiteral("PopoverView"), frame,
                                    QStringLiteral("a popover out of the sheet it is shown over")});
        }
    }
    detail::appendTextBarAndImageFindings(window, findings);
    const auto floating = floatingControlFindings({&window});
    findings.insert(findings.end(), floating.begin(), floating.end());
    return findings;
}

// The findings as lines for a failure message or a report.
inline QString describe(const std::vector<LayoutFinding>& findings) {
    QStringList lines;
    for (const auto& finding : findings)
        lines << QStringLiteral("%1 at (%2, %3, %4 x %5): %6")
                     .arg(finding.view)
                     .arg(finding.frame.x())
                     .arg(finding.frame.y())
                     .arg(finding.frame.width())
                     .arg(finding.frame.height())
                     .arg(finding.fault);
    return lines.join(QLatin1Char('\n'));
}

} // namespace uitest
