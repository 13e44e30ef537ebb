/*
 * Replaces the text browser's own context menu with the shared edit menu and leaves the choice of
 * items to menu_, which reads and copies the browser's selection through two callbacks.
 */
#include "telemetry/notes/TekuNotesMenuWebView.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QTextBrowser>

TekuNotesMenuWebView::TekuNotesMenuWebView(const QRectF& frame,
                                           std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate)
    : ui::WebView(frame)
    , menu_(std::move(menuDelegate), {[this] { return selectedText(); }, [this] { browser()->copy(); }}) {
    // In a scroll area the context menu event reaches the viewport first, so the filter is
    // installed there.
    browser()->viewport()->installEventFilter(this);
    browser()->setContextMenuPolicy(Qt::DefaultContextMenu);
}

TekuNotesMenuWebView::~TekuNotesMenuWebView() = default;

bool TekuNotesMenuWebView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && watched == browser()->viewport()) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        EditMenuController::sharedMenuController().showMenu(browser()->viewport(), menuEvent->globalPos(),
                                                            this);
        // Returning true stops the event, so the browser's standard menu does not open as well.
        return true;
    }
    return ui::WebView::eventFilter(watched, event);
}
