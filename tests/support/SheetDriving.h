// The application's action sheet (CustomActionSheet) in screen tests: the sheet on screen, its row
// titles, and a real tap on one of its rows.
#pragma once

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <QtCore/QStringList>

namespace uitest {

// The action sheet shown in the window (null when none).
inline CustomActionSheet* visibleSheet(ui::Window& window) {
    // By dynamic_cast: the sheet class has no meta-object of its own, so findChildren would take any view.
    for (auto* widget : window.findChildren<QWidget*>())
        if (auto* sheet = dynamic_cast<CustomActionSheet*>(widget);
            sheet && sheet->superview() && sheet->isVisible())
            return sheet;
    return nullptr;
}

// The titles of the sheet's first section.
inline QStringList sheetTitles(CustomActionSheet& sheet) {
    QStringList titles;
    for (qsizetype row = 0;; ++row) {
        const auto action = sheet.customActionForIndexPath(ui::IndexPath::forRowInSection(row, 0));
        if (!action)
            return titles;
        titles << action->title;
    }
}

// Waits for a sheet, taps the row of its first section with the title and waits for it to go.
inline bool tapSheetRow(ui::Window& window, const QString& title) {
    CustomActionSheet* sheet = nullptr;
    if (!testsupport::waitUntil([&] {
            sheet = visibleSheet(window);
            return sheet && sheet->alpha() == 1.0;
        }))
        return false;
    for (qsizetype row = 0;; ++row) {
        const ui::IndexPath path = ui::IndexPath::forRowInSection(row, 0);
        const auto action = sheet->customActionForIndexPath(path);
        if (!action)
            return false;
        if (action->title != title)
            continue;
        window.layoutIfNeeded();
        ui::TableView& table = *sheet->tableView();
        const QRectF rect = table.rectForRowAtIndexPath(path);
        uitest::tapAt(window, table.convertPointToView(rect.center(), nullptr));
        return testsupport::waitUntil([&] { return visibleSheet(window) == nullptr; });
    }
}

} // namespace uitest
