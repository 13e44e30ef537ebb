// A form that ends in free text: a table of fields on top of the rich-text editor, scrolling with
// it as one page. The controller's view is the editor; the table rides on the editor's page in the
// room left above the HTML, which starts 8 points below the table (rounded up to whole points).
//
// - The editor is made on first use, with rich-text controls only when the account allows HTML
//   mail (none without an account); richTextEditorDidLoad runs once, before the editor's initial
//   content loads, so a subclass must have its data ready by then or load the content again.
// - A key press in the editor keeps the caret's line in view; a new text size keeps the page's
//   scroll position and lays the table out again.
// - The table's height is the sum of its headers, rows and footer as its data source and delegate
//   (the subclass) answer them; it is laid out again on every layout of the view.
// - Where the view reaches under a translucent navigation bar, the table starts below the bar (and
//   the HTML below the table); the page scrolls under the bar. Sideways the table stays in place
//   however wide the HTML.
// `Screen` is the view-controller class the form derives from (ui::ViewController or an interface
// that derives from it). Main thread only.
#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/webengine/WebEngineView.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/RichTextEditor.h"

#include <cmath>
#include <memory>

template <class Screen = ui::ViewController>
class TableHeaderRichEditorViewController : public Screen,
                                            public RichTextEditorDelegate,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate {
public:
    explicit TableHeaderRichEditorViewController(std::shared_ptr<TKExchangeAccount> account = nullptr)
        : account_(std::move(account)) {}

    const std::shared_ptr<TKExchangeAccount>& account() const { return account_; }

    ui::TableView& tableView() {
        if (!tableView_) {
            tableView_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
            tableView_->setDataSource(this->template weakAs<ui::TableViewDataSource>());
            tableView_->setDelegate(this->template weakAs<ui::TableViewDelegate>());
        }
        return *tableView_;
    }
    const std::shared_ptr<ui::TableView>& sharedTableView() {
        tableView();
        return tableView_;
    }

    RichTextEditor& richTextEditor() {
        if (!richTextEditor_) {
            richTextEditor_ = RichTextEditor::create(QRectF(), account_ && account_->allowsHtmlEmail(),
                                                     this->template weakAs<RichTextEditorDelegate>(), false);
            richTextEditor_->setBackgroundColor(Qt::transparent);
            richTextEditor_->webView()->addRider(sharedTableView(), 0);
            richTextEditorDidLoad();
            richTextEditor_->beginLoadingInitialContent();
        }
        return *richTextEditor_;
    }

    // The table's height as its data source and delegate answer it.
    double tableContentHeight() {
        ui::TableView& table = tableView();
        double height = 0;
        const qsizetype sections = numberOfSectionsInTableView(table);
        for (qsizetype section = 0; section < sections; ++section) {
            height += heightForHeaderInSection(table, section).value_or(0);
            height += heightForFooterInSection(table, section).value_or(0);
            const qsizetype rows = numberOfRowsInSection(table, section);
            for (qsizetype row = 0; row < rows; ++row)
                height += heightForRowAtIndexPath(table, ui::IndexPath::forRowInSection(row, section))
                              .value_or(table.rowHeight());
        }
        if (const auto footer = table.tableFooterView())
            height += footer->frame().height();
        return height;
    }

    // ---- ViewController
    void loadView() override {
        richTextEditor();
        this->setView(richTextEditor_);
    }
    void viewWillLayoutSubviews() override {
        Screen::viewWillLayoutSubviews();
        if (!tableView_ || !richTextEditor_)
            return;
        ui::WebEngineView* page = richTextEditor_->webView();
        const double width = this->view()->bounds().width();
        const double height = std::ceil(tableContentHeight());
        // Under a translucent bar the table starts below the bar, unless the page leaves room there
        // already.
        const double top = page->contentInset().top() != 0 ? 0
                           : this->view()->superview()     ? desiredTopInset()
                                                           : 0;
        // The table rides on the page's scroll at `top`; sideways it stays put (a rider keeps its x
        // whatever the page's horizontal offset), so wide HTML never slides it.
        tableView_->setFrame(QRectF(0, top, width, height));
        page->setRiderPosition(*tableView_, top);
        const QMarginsF inset = richTextEditor_->contentInset();
        // The HTML starts 8 points below the table, at the next whole point.
        richTextEditor_->setContentInset(
            QMarginsF(inset.left(), std::ceil(float(top + height + 8)), inset.right(), inset.bottom()));
    }
    // The room the navigation bar takes over the view's top: the bar's bottom (its top while it is
    // hidden) when the view reaches under a translucent bar (its layout extended at the top edge);
    // else 0 (the navigation controller lays no screen under an opaque bar).
    double desiredTopInset() {
        ui::NavigationController* navigation = this->navigationController();
        if (!navigation)
            return 0;
        ui::NavigationBar* bar = navigation->navigationBar();
        if (!bar->isTranslucent() || !(this->edgesForExtendedLayout() & ui::RectEdgeTop))
            return 0;
        const QRectF frame = bar->frame();
        return navigation->isNavigationBarHidden() ? frame.bottom() - frame.height() : frame.bottom();
    }
    void scaleDynamicType() override {
        Screen::scaleDynamicType();
        if (!richTextEditor_)
            return;
        const QPointF position = richTextEditor_->webView()->scrollPosition();
        richTextEditor_->scaleDynamicType();
        richTextEditor_->webView()->setScrollPosition(position);
        this->view()->setNeedsLayout();
    }

    // ---- RichTextEditorDelegate
    void onKeyPressedForRichTextEditor(RichTextEditor& editor) override { editor.keepCaretInView(); }

protected:
    // Runs once, when the editor has been made and before its initial content loads.
    virtual void richTextEditorDidLoad() {}

private:
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<RichTextEditor> richTextEditor_;
};
