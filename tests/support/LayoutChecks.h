// The checks the screen harness makes on a window as it is shown, for the faults a person sees in a
// screenshot: a label whose text is cut although its row was not laid out to cut it (a wrapping or
// clipping label with lines left out), a label whose text runs out at a side of the window or of
// its superviews, a visible button that shows neither an image nor a title, and a popover
// that does not lie inside the window. Each finding names the view (its accessibility identifier,
// else its kind and text) and its frame in window points.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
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
        auto* scroll = dynamic_cast<ui::ScrollView*>(above);
        if (!scroll)
            continue;
        if (scroll->contentSize().width() > scroll->width() + 0.5)
            return std::nullopt;
        return QRectF(QPointF(above->mapTo(&window, QPoint(0, 0))), QSizeF(above->size())) &
               QRectF(QPointF(), QSizeF(window.size()));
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
    QString name = dynamic_cast<ui::Button*>(&view) ? QStringLiteral("button") : QStringLiteral("label");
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

} // namespace detail

// Every finding in the window as laid out now (empty: nothing to report).
inline std::vector<LayoutFinding> layoutFindings(ui::Window& window) {
    window.layoutIfNeeded();
    std::vector<LayoutFinding> findings;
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
            const QRectF text = detail::rectInWindow(
                *view, label->textRectForBounds(view->bounds(), label->numberOfLines()), window);
            // Across only: rows that run out at the bottom are scrolled to, text cut at a side is lost.
            // Half a point of slack for rounding of the text's metrics.
            const auto room = detail::roomAcrossInWindow(*view, window);
            if (room && (text.left() < room->left() - 0.5 || text.right() > room->right() + 0.5))
                findings.push_back(
                    {name, frame, QStringLiteral("text runs out of the window or its superviews")});
            continue;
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
        if (view->accessibilityIdentifier() == QStringLiteral("PopoverView") &&
            !windowRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame))
            findings.push_back(
                {QStringLiteral("PopoverView"), frame, QStringLiteral("a popover out of the window")});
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
