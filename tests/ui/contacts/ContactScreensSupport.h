// What the contact screen tests share: the screen's services with a recording client-change flag and
// a fixed picture source, widgets found by their identifiers among the shown ones, a bar button
// tapped, and a contact screen's row brought on screen.
#pragma once

#include "ServiceFakes.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace contactscreens {

// The application's services with the push service's flag recorded (`changes` counts the calls)
// and the fake picture source.
struct RecordingServices {
    RecordingServices() {
        auto made = std::make_shared<ContactScreenServices>(*ContactScreenServices::standard());
        made->imagePicker = picker;
        made->registerClientChange = [counter = changes] { ++*counter; };
        services = made;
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

// The row of the action sheet with that title, tapped.
inline void tapSheetRow(CustomActionSheet& sheet, const QString& title) {
    for (qsizetype r = 0; r < sheet.tableView()->numberOfRowsInSection(0); ++r) {
        if (sheet.customActionForIndexPath({0, r})->title == title) {
            sheet.tableView()->scrollToRowAtIndexPath({0, r}, ui::TableViewScrollPosition::Middle, false);
            auto* cell = sheet.tableView()->cellForRowAtIndexPath({0, r});
            ASSERT_NE(cell, nullptr);
            // Once the sheet has slid in: the row inside the window and where it stays.
            ui::Window* window = cell->window();
            ASSERT_NE(window, nullptr);
            QPointF last(-1, -1);
            ASSERT_TRUE(testsupport::waitUntil([&] {
                window->layoutIfNeeded();
                const QPointF at = cell->convertPointToView(cell->bounds().center(), nullptr);
                const bool settled = at == last && window->bounds().contains(at);
                last = at;
                return settled;
            }));
            uitest::tap(*cell);
            return;
        }
    }
    ADD_FAILURE() << "no row " << title.toStdString();
}

} // namespace contactscreens
