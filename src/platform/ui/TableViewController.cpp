/*
 * Creates the table at the main screen's bounds, wires it to the controller, and later reaches it
 * by casting the controller's view.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace ui {

TableView* TableViewController::tableView() {
    // The cast is unchecked, so a subclass that overrides loadView must still set a TableView as
    // the view.
    return static_cast<TableView*>(view());
}

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(Screen::mainScreen().bounds(), style_);
    table->setDataSource(sharedAs<TableViewDataSource>());
    table->setDelegate(sharedAs<TableViewDelegate>());
    setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    if (clearsSelection_)
        for (const IndexPath& indexPath : tableView()->indexPathsForSelectedRows())
            tableView()->deselectRowAtIndexPath(indexPath, animated);
}

} // namespace ui
