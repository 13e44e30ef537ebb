// What the contact screen tests share: the screen's services with a recording client-change flag and
// a fixed picture source, widgets found by their identifiers among the shown ones, a bar button
// tapped, and a contact screen's row brought on screen.
#pragma once

#include "ServiceFakes.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FileSavePanel.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace contactscreens {

// The contact screens' services as the application's composition builds them (composition::
// contactScreenServices()) over the process's model services (the management policies, the account
// controller's directory, the desktop's share sheet, the user manager's logged-on account, the
// store's main context, the account controller's folder sync), with the push service's flag recorded
// (`changes` counts the calls) and the fake picture source; no composer.
struct RecordingServices {
    RecordingServices() {
        auto made = std::make_shared<ContactScreenServices>(
            *composition::contactScreenServices(processModelServices(), nullptr));
        made->composer = nullptr;
        made->imagePicker = picker;
        made->registerClientChange = [counter = changes] { ++*counter; };
        services = made;
    }
    // The same services with another folder sync behind the list's pull to refresh.
    ContactScreenServicesPtr withFolderSync(std::shared_ptr<FolderSyncService> sync) const {
        auto made = std::make_shared<ContactScreenServices>(*services);
        made->folderSync = std::move(sync);
        return made;
    }
    std::shared_ptr<uitest::FakeImagePicker> picker = std::make_shared<uitest::FakeImagePicker>();
    std::shared_ptr<int> changes = std::make_shared<int>(0);
    ContactScreenServicesPtr services;
};

// The shown widget of that type and identifier (the first in the window's tree), else null.
template <class T = ui::View> T* shownNamed(ui::Window& window, const QString& identifier) {
    window.layoutIfNeeded();
    for (T* found : window.findChildren<T*>(identifier))
        if (found->isVisibleTo(&window))
            return found;
    return nullptr;
}

inline void tapBarItem(ui::BarButtonItem& item) {
    auto* button = dynamic_cast<ui::Button*>(item.barView().get());
    ASSERT_NE(button, nullptr);
    uitest::tap(*button);
}

// A tap into the shown field of that identifier, then the text typed into it.
inline void typeInto(ui::Window& window, const QString& identifier, const QString& text) {
    auto* field = shownNamed<ui::TextField>(window, identifier);
    ASSERT_NE(field, nullptr) << identifier.toStdString();
    uitest::tap(*field);
    uitest::typeText(field->editor(), text);
}

// The date picker's wheel of that identifier ("DatePickerDayWheel"), else null.
inline ui::View* dateWheelNamed(ui::DatePicker& picker, const QString& name) {
    for (qsizetype c = 0; c < picker.pickerView()->numberOfComponents(); ++c)
        if (ui::View* wheel = picker.pickerView()->wheelForComponent(c);
            wheel->accessibilityIdentifier() == name)
            return wheel;
    return nullptr;
}

// The wheel dragged up by that many rows by a finger that rests before it lets go (no speed left),
// once the docked picker has slid in.
inline void turnWheel(ui::Window& window, ui::View& wheel, int rows) {
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
    const QPointF from = wheel.convertPointToView(wheel.bounds().center(), nullptr);
    {
        uitest::Finger finger(window, from);
        finger.moveTo(from - QPointF(0, rows * ui::PickerView::kDefaultRowHeight), 6, 16);
        QTest::lastMouseTimestamp += 150;
    }
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
}

// The row slid from its trailing side towards its leading side by a finger (the list's swipe action).
inline void swipeCell(ui::Window& window, ui::TableViewCell& cell) {
    const QRectF rect = cell.convertRectToView(cell.bounds(), nullptr);
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    const double x0 = rtl ? rect.left() + 60 : rect.right() - 60;
    const double sign = rtl ? 1 : -1;
    uitest::Finger finger(window, QPointF(x0, rect.center().y()));
    finger.moveTo(QPointF(x0 + sign * 12, rect.center().y()), 2);
    finger.moveTo(QPointF(x0 + sign * 200, rect.center().y()), 8);
    finger.release();
}

// The titles of the sheet's rows, in order.
inline QStringList sheetTitles(CustomActionSheet& sheet) {
    QStringList titles;
    ui::TableView* rows = sheet.tableView();
    for (qsizetype section = 0; section < rows->numberOfSections(); ++section)
        for (qsizetype row = 0; row < rows->numberOfRowsInSection(section); ++row)
            if (const auto action = sheet.customActionForIndexPath({section, row}))
                titles << action->title;
    return titles;
}

// The title of the alert shown over the screen (empty when none shows).
inline QString shownAlertTitle(ui::ViewController& root) {
    auto* alert = dynamic_cast<ui::AlertController*>(root.topmostViewController());
    return alert ? alert->title() : QString();
}

// Waits until the action sheet has slid in: the row inside the window and where it stays.
inline void waitUntilSheetRowRests(ui::TableViewCell& cell) {
    ui::Window* window = cell.window();
    ASSERT_NE(window, nullptr);
    QPointF last(-1, -1);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        const QPointF at = cell.convertPointToView(cell.bounds().center(), nullptr);
        const bool settled = at == last && window->bounds().contains(at);
        last = at;
        return settled;
    }));
}

// Waits until the action sheet has slid and faded in whole (for a screenshot).
inline void waitUntilSheetShows(CustomActionSheet& sheet) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.alpha() >= 1; }));
    sheet.tableView()->layoutIfNeeded();
    auto* cell = sheet.tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    waitUntilSheetRowRests(*cell);
}

// The row of the action sheet with that title, tapped once the sheet is in whole (a tap while it
// still fades in could be lost).
inline void tapSheetRow(CustomActionSheet& sheet, const QString& title) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.alpha() >= 1; }));
    for (qsizetype r = 0; r < sheet.tableView()->numberOfRowsInSection(0); ++r) {
        if (sheet.customActionForIndexPath({0, r})->title == title) {
            sheet.tableView()->scrollToRowAtIndexPath({0, r}, ui::TableViewScrollPosition::Middle, false);
            auto* cell = sheet.tableView()->cellForRowAtIndexPath({0, r});
            ASSERT_NE(cell, nullptr);
            ASSERT_NO_FATAL_FAILURE(waitUntilSheetRowRests(*cell));
            uitest::tap(*cell);
            return;
        }
    }
    ADD_FAILURE() << "no row " << title.toStdString();
}

} // namespace contactscreens
