// What the compose tests check of the header as it is drawn, from the widgets and the window's
// snapshot: a view shown whole (no ancestor clips it), a token drawn as a bubble, the subject's
// text shown from its first character beside its label, the screen's title, and a suggestion
// list's rows holding their text.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtGui/QImage>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace compose_display_checks {

// The part of the view's height that shows in its window: its rectangle cut by every ancestor's.
inline double shownHeight(const ui::View& view) {
    if (!view.window() || !view.isVisibleTo(view.window()))
        return 0;
    QRectF shown = view.convertRectToView(view.bounds(), nullptr);
    for (const ui::View* above = view.superview(); above; above = above->superview())
        shown &= above->convertRectToView(above->bounds(), nullptr);
    return shown.isValid() ? shown.height() : 0;
}

inline ::testing::AssertionResult shownWhole(const ui::View& view) {
    const double shown = shownHeight(view);
    if (shown + 0.5 >= view.bounds().height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "only " << shown << " of " << view.bounds().height() << " points show";
}

// Nothing covers the view's middle: the widget the window finds there is the view or one of its own.
inline ::testing::AssertionResult onTop(ui::Window& window, const ui::View& view) {
    window.layoutIfNeeded();
    const QPoint middle = view.convertPointToView(view.bounds().center(), nullptr).toPoint();
    const QWidget* found = window.childAt(middle);
    if (found && (found == &view || view.isAncestorOf(found)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "covered by " << (found ? found->metaObject()->className() : "nothing") << " named '"
           << (found ? found->objectName().toStdString() : "") << "'";
}

// A token that is not selected is a bubble: the point 2 points inside its left end, half-way down,
// is not the white of the field behind it.
inline ::testing::AssertionResult drawnAsBubble(ui::Window& window, const RXToken& token) {
    window.layoutIfNeeded();
    const QImage snapshot = window.snapshot();
    const QRectF rect = token.convertRectToView(token.bounds(), nullptr);
    const QPointF inside(rect.left() + 2, rect.center().y());
    const QColor color = snapshot.pixelColor((inside * snapshot.devicePixelRatio()).toPoint());
    if (color != QColor(Qt::white))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "white at the token's left end (" << inside.x() << ", " << inside.y() << ")";
}

// The subject's editor stands beside its label, and its first character shows: drawn as the window
// is, the place of the text's start lies within the editor's contents (a text scrolled to show its
// end starts left of them).
inline ::testing::AssertionResult subjectShownFromItsStart(NewMessageViewController& screen) {
    NewMessageSubjectCell* cell = screen.subjectCell();
    QLineEdit* editor = cell->textField()->editor();
    const QRectF label = cell->titleLabel()->convertRectToView(cell->titleLabel()->bounds(), nullptr);
    const QRectF field = QRectF(editor->mapTo(cell->window(), QPoint(0, 0)), QSizeF(editor->size()));
    const double overlap = std::min(label.right(), field.right()) - std::max(label.left(), field.left());
    if (overlap > 0.5)
        return ::testing::AssertionFailure() << "the editor lies " << overlap << " points under the label";
    (void)editor->window()->grab(); // paints the editor, which scrolls its text there
    const int caret = editor->cursorPosition();
    editor->setCursorPosition(0);
    const int start = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    editor->setCursorPosition(caret);
    const QRect contents = editor->contentsRect();
    if (start < contents.left() || start > contents.right())
        return ::testing::AssertionFailure() << "the text starts at " << start << ", outside the editor's "
                                             << contents.left() << " to " << contents.right();
    return ::testing::AssertionSuccess();
}

// Nothing of the subject's text is drawn in the 3 points beside its label's text on the field's
// side (the right of the label, right to left its left): a subject cut there stays off the label.
inline ::testing::AssertionResult subjectClearOfItsLabel(ui::Window& window,
                                                         NewMessageViewController& screen) {
    window.layoutIfNeeded();
    ui::Label* title = screen.subjectCell()->titleLabel();
    const QRectF label = title->convertRectToView(title->bounds(), nullptr);
    const bool rtl = screen.subjectCell()
                         ->textField()
                         ->convertRectToView(screen.subjectCell()->textField()->bounds(), nullptr)
                         .center()
                         .x() < label.center().x();
    const double from = rtl ? label.left() - 3 : label.right() + 0.5;
    const QImage shot = window.snapshot();
    const double ratio = shot.devicePixelRatio();
    for (double y = label.center().y() - 5; y <= label.center().y() + 5; y += 0.5)
        for (double x = from; x < from + 2.5; x += 0.5)
            if (qGray(shot.pixel((QPointF(x, y) * ratio).toPoint())) < 150)
                return ::testing::AssertionFailure()
                       << "text drawn at (" << x << ", " << y << "), beside the label";
    return ::testing::AssertionSuccess();
}

// A collapsed recipient row's "and %i more..." (when the row has one) reads in its own direction: the dots of
// its ellipsis follow "more" and one another from left to right (in a right-to-left run they would stand
// before it, at the row's other end).
inline ::testing::AssertionResult moreEllipsisAtItsEnd(TextFieldCell& cell) {
    QLineEdit* editor = cell.textField()->editor();
    const QString text = editor->text();
    const qsizetype dots = text.lastIndexOf(QStringLiteral("..."));
    if (dots < 0)
        return ::testing::AssertionSuccess() << "every name shows (or the count): no \"more...\"";
    if (dots < 1)
        return ::testing::AssertionFailure()
               << "nothing before the ellipsis in \"" << text.toStdString() << "\"";
    (void)editor->window()->grab(); // lays the editor's text out
    const int caret = editor->cursorPosition();
    const auto xAt = [&](qsizetype position) {
        editor->setCursorPosition(int(position));
        return editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    const int inWord = xAt(dots - 1), first = xAt(dots + 1), second = xAt(dots + 2);
    editor->setCursorPosition(caret);
    if (inWord < first && first < second)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "in \"" << text.toStdString() << "\" the caret places before the dots run " << inWord << ", "
           << first << ", " << second;
}

// The title the navigation bar shows: the super-title of an S/MIME account's title view, else the
// navigation item's title.
inline QString shownTitle(NewMessageViewController& screen) {
    if (SuperTitleSubTitleView* titled = screen.superTitleView())
        return titled->superTitleView()->text();
    return screen.navigationItem().title();
}

// Every row the list shows holds its text: each label with text is at least as tall as its text
// needs at its width and lies inside its row, and no row overlaps the next.
inline ::testing::AssertionResult rowsHoldTheirText(ui::TableView& table) {
    std::vector<ui::TableViewCell*> cells = table.visibleCells();
    if (cells.empty())
        return ::testing::AssertionFailure() << "no rows show";
    const auto inTable = [&](ui::TableViewCell* cell) {
        return cell->convertRectToView(cell->bounds(), &table);
    };
    std::sort(cells.begin(), cells.end(), [&](ui::TableViewCell* a, ui::TableViewCell* b) {
        return inTable(a).top() < inTable(b).top();
    });
    for (size_t i = 0; i < cells.size(); ++i) {
        ui::TableViewCell* cell = cells[i];
        const QRectF row = cell->bounds();
        for (ui::Label* label : {cell->textLabel(), cell->detailTextLabel()}) {
            if (!label || label->text().isEmpty())
                continue;
            const QRectF rect = label->convertRectToView(label->bounds(), cell);
            const double needs = label->sizeThatFits(QSizeF(rect.width(), 0)).height();
            if (needs > rect.height() + 0.5)
                return ::testing::AssertionFailure()
                       << "'" << label->text().toStdString() << "' needs " << needs << " points, has "
                       << rect.height() << " in a row of " << row.height();
            if (rect.top() < row.top() - 0.5 || rect.bottom() > row.bottom() + 0.5)
                return ::testing::AssertionFailure()
                       << "'" << label->text().toStdString() << "' spans " << rect.top() << " to "
                       << rect.bottom() << " in a row of " << row.height();
        }
        if (i + 1 < cells.size() && inTable(cells[i + 1]).top() < inTable(cell).bottom() - 0.5)
            return ::testing::AssertionFailure()
                   << "the row at " << inTable(cell).top() << " ends at " << inTable(cell).bottom()
                   << ", under the next at " << inTable(cells[i + 1]).top();
    }
    return ::testing::AssertionSuccess();
}

} // namespace compose_display_checks
