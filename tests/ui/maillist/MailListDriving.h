// What drives the mail list with real Qt events, shared by the tests over a store of their own and
// those against the real server: a swipe of a row past its action label, and the action sheet it
// opens (found, read and tapped).
#pragma once

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <QtCore/QVariantAnimation>
#include <gtest/gtest.h>
#include <optional>

namespace maillist_driving {

using namespace Qt::StringLiterals;

// The bundle images the list's rows, bars and selector name.

// The action sheet shown now (a bottom sheet or in a popover), null when none.
inline CustomActionSheet* shownSheet(ui::Window& window) {
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (auto* sheet = dynamic_cast<CustomActionSheet*>(widget); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

// Waits until a sheet shows and has finished sliding in.
inline bool waitForSheet(ui::Window& window) {
    const bool settled = testsupport::waitUntil([&] {
        CustomActionSheet* sheet = shownSheet(window);
        if (!sheet)
            return false;
        for (auto* animation : sheet->findChildren<QVariantAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                return false;
        return ui::Animation::runningCount() == 0;
    });
    window.layoutIfNeeded();
    return settled;
}

// Swipes the row (of the section: the search's results have several) towards its leading side past
// the action label and lets go: the sheet opens.
inline void swipeRow(ui::Window& window, ui::TableView& table, qsizetype row, qsizetype section = 0) {
    const QRectF rect = table.convertRectToView(table.rectForRowAtIndexPath({section, row}), nullptr);
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    const double x0 = rtl ? rect.left() + 60 : rect.right() - 60;
    const double sign = rtl ? 1 : -1;
    uitest::Finger finger(window, QPointF(x0, rect.center().y()));
    finger.moveTo(QPointF(x0 + sign * 12, rect.center().y()), 2);
    finger.moveTo(QPointF(x0 + sign * 200, rect.center().y()), 8);
    finger.release();
    waitForSheet(window);
}

inline QStringList sheetTitles(ui::Window& window) {
    QStringList titles;
    CustomActionSheet* sheet = shownSheet(window);
    if (!sheet)
        return titles;
    ui::TableView* rows = sheet->tableView();
    for (qsizetype section = 0; section < rows->numberOfSections(); ++section)
        for (qsizetype row = 0; row < rows->numberOfRowsInSection(section); ++row)
            if (const auto action = sheet->customActionForIndexPath({section, row}))
                titles << action->title;
    return titles;
}

// Taps the sheet's row with the title (or its Cancel button for an empty title).
inline void tapSheet(ui::Window& window, const QString& title) {
    waitForSheet(window);
    CustomActionSheet* sheet = shownSheet(window);
    ASSERT_TRUE(sheet) << "no sheet for " << title.toStdString();
    window.layoutIfNeeded();
    if (title.isEmpty()) {
        uitest::tap(*sheet->cancelButton());
    } else {
        ui::TableView* rows = sheet->tableView();
        std::optional<ui::IndexPath> found;
        for (qsizetype section = 0; section < rows->numberOfSections(); ++section)
            for (qsizetype row = 0; row < rows->numberOfRowsInSection(section); ++row)
                if (const auto action = sheet->customActionForIndexPath({section, row});
                    action && action->title == title)
                    found = ui::IndexPath{section, row};
        ASSERT_TRUE(found) << title.toStdString();
        uitest::tapAt(window, rows->convertRectToView(rows->rectForRowAtIndexPath(*found), nullptr).center());
    }
    // Gone, or replaced by the sheet the choice opens.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return shownSheet(window) != sheet && ui::Animation::runningCount() == 0;
    })) << "the sheet stayed after "
        << title.toStdString();
}

} // namespace maillist_driving
