// A view controller whose view is a table view, and which is the table's data source and delegate.
// Subclasses answer the data-source and delegate calls they need. The selection is cleared as the
// screen appears again (clearsSelectionOnViewWillAppear).
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain)
        : style_(style) {}

    TableView* tableView();
    TableViewStyle tableViewStyle() const { return style_; }
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return nullptr;
    }

private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
};

} // namespace ui
