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
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QString>
#include <QtGui/QImage>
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
