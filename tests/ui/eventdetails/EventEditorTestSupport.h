// What the event editor's tests share: the editor shown in a navigation controller over the
// window's root screen, its rows found by accessibility identifier and tapped, text typed into its
// fields, a wheel of an inline date picker turned by a finger, and the page of its notes loaded.
#pragma once

#include "EventDetailsTestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EditCalendarItemViewController.h"

#include <QtWidgets/QLineEdit>

namespace eventeditor_test {

using namespace Qt::StringLiterals;

// The editor's row of that identifier, once on screen (null when none).
template <class T = ui::View> T* shown(ui::Window& window, const QString& identifier) {
    window.layoutIfNeeded();
    for (auto* widget : window.findChildren<QWidget*>(identifier))
        if (auto* view = dynamic_cast<T*>(widget); view && widget->isVisible())
            return view;
    return nullptr;
}

// Taps the row (or control) of that identifier.
inline bool tapShown(ui::Window& window, const QString& identifier) {
    auto* view = shown(window, identifier);
    if (!view)
        return false;
    uitest::tap(*view);
    return true;
}

// Taps the bar item's button (Save, Send, Cancel).
inline bool tapBarItem(ui::BarButtonItem& item) {
    auto* button = dynamic_cast<ui::Button*>(item.barView().get());
    if (!button || !button->window())
        return false;
    uitest::tap(*button);
    return true;
}

// Taps the navigation's back button once the bar shows it, and waits for the pop to end.
inline void tapBack(ui::NavigationController& navigation, ui::Window& window) {
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window.layoutIfNeeded();
        ui::Button* back = navigation.navigationBar()->backButton();
        return back && back->isVisibleTo(&window) && ui::Animation::runningCount() == 0;
    }));
    const std::size_t depth = navigation.viewControllers().size();
    uitest::tap(*navigation.navigationBar()->backButton());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return navigation.viewControllers().size() < depth && ui::Animation::runningCount() == 0; }));
    window.layoutIfNeeded();
}

// Waits until the navigation's top screen is of type T and its push has ended.
template <class T> T* waitForTop(ui::NavigationController& navigation) {
    T* top = nullptr;
    testsupport::waitUntil([&] {
        top = dynamic_cast<T*>(navigation.topViewController());
        return top && ui::Animation::runningCount() == 0;
    });
    return top;
}

// A real tap on a row of a table screen pushed over the editor (an option list, End Repeat),
// once its push has ended; false when the row is not on screen.
inline bool tapTableRow(ui::Window& window, ui::TableView& table, const ui::IndexPath& path) {
    if (!testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }))
        return false;
    window.layoutIfNeeded();
    const QPointF point = table.convertPointToView(table.rectForRowAtIndexPath(path).center(), nullptr);
    if (!table.window() || !QRectF(QPointF(), window.bounds().size()).contains(point))
        return false;
    uitest::tapAt(window, point);
    return true;
}

// A tap into the text field of the row, then the text typed.
inline bool typeIntoRow(ui::Window& window, const QString& rowIdentifier, const QString& text) {
    auto* field = shown<ui::TextField>(window, rowIdentifier + u"Field"_s);
    if (!field)
        return false;
    uitest::tap(*field);
    uitest::typeText(field->editor(), text);
    return true;
}

// The picker's wheel of that identifier ("DatePickerHourWheel"), else null.
inline ui::View* wheelNamed(ui::DatePicker& picker, const QString& name) {
    for (qsizetype c = 0; c < picker.pickerView()->numberOfComponents(); ++c)
        if (ui::View* wheel = picker.pickerView()->wheelForComponent(c);
            wheel->accessibilityIdentifier() == name)
            return wheel;
    return nullptr;
}

// The wheel dragged up by that many rows by a finger that rests before it lets go.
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

// The open picker of the editor (start or end), once it has its height.
inline ui::DatePicker* openPicker(ui::Window& window, bool start) {
    auto* cell = shown<DateSelectorCell>(window, start ? u"kStartDatePickerCellIdentifier"_s
                                                       : u"kEndDatePickerCellIdentifier"_s);
    if (!cell || cell->bounds().height() < 100)
        return nullptr;
    return &cell->datePicker();
}

// Waits for the notes page (the rich-text editor's page loaded and its content read).
inline bool waitForNotesPage(EditCalendarItemViewController& editor) {
    return testsupport::waitUntil([&] { return editor.richTextEditor().isPageLoaded(); }, 30);
}

// The editor's services over `model`, with the folder sync recorded.
inline EventEditorServices recordingServices(std::vector<std::pair<QString, QString>>& syncs,
                                             const ModelServices& model = processModelServices()) {
    EventEditorServices services = event_screens_test_services::editorServices(model);
    services.backgroundSync = [&syncs](const QString& folder, const QString& account) {
        syncs.emplace_back(folder, account);
    };
    return services;
}

} // namespace eventeditor_test
