#include "telemetry/notes/TekuNotesMenuWebView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextBrowser>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kCreateNoteAction = u"onCreateNoteSelected"_s;
const QString kCreateNewNoteAction = u"onCreateNewNoteSelected"_s;
const QString kAppendToNoteAction = u"onAppendToExistingNoteSelected"_s;

} // namespace

// ---- The web view ----

TekuNotesMenuWebView::TekuNotesMenuWebView(const QRectF& frame,
                                           std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate)
    : ui::WebView(frame)
    , menuDelegate_(std::move(menuDelegate)) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    willShow_ =
        center.addObserverForName(QString::fromUtf16(kMenuControllerWillShowMenuNotification), nullptr,
                                  nullptr, [this](const fnd::Notification&) { menuWillShowNotification(); });
    didHide_ =
        center.addObserverForName(QString::fromUtf16(kMenuControllerDidHideMenuNotification), nullptr,
                                  nullptr, [this](const fnd::Notification&) { menuDidHideNotification(); });
    browser()->viewport()->installEventFilter(this);
    browser()->setContextMenuPolicy(Qt::DefaultContextMenu);
}

TekuNotesMenuWebView::~TekuNotesMenuWebView() = default;

QString TekuNotesMenuWebView::createNoteTitle() {
    return fnd::localized(u"Create note"_s);
}
QString TekuNotesMenuWebView::newNoteTitle() {
    return fnd::localized(u"New"_s);
}
QString TekuNotesMenuWebView::addToExistingTitle() {
    return fnd::localized(u"Add to existing"_s);
}

bool TekuNotesMenuWebView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && watched == browser()->viewport()) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        EditMenuController::sharedMenuController().showMenu(browser()->viewport(), menuEvent->globalPos(),
                                                            this);
        return true;
    }
    return ui::WebView::eventFilter(watched, event);
}

void TekuNotesMenuWebView::initializeMenuControllerItems() {
    auto delegate = menuDelegate_.lock();
    auto& menu = EditMenuController::sharedMenuController();
    const QString title = createNoteTitle();
    if (delegate && delegate->shouldEnableTekuNotesMenuOptions()) {
        if (!menu.hasItemWithTitle(title))
            menu.addItem({title, kCreateNoteAction});
    } else {
        menu.removeItemWithTitle(title);
    }
}

void TekuNotesMenuWebView::menuWillShowNotification() {
    if (!showingNotesMenu_)
        initializeMenuControllerItems();
}

void TekuNotesMenuWebView::menuDidHideNotification() {
    // A hide that belongs to the menu shown again for the notes items is not the end of it.
    if (EditMenuController::sharedMenuController().isMenuVisible())
        return;
    showingNotesMenu_ = false;
    auto& menu = EditMenuController::sharedMenuController();
    menu.removeItemWithTitle(newNoteTitle());
    menu.removeItemWithTitle(addToExistingTitle());
}

void TekuNotesMenuWebView::onCreateNoteSelected() {
    showingNotesMenu_ = true;
    auto& menu = EditMenuController::sharedMenuController();
    menu.removeItemWithTitle(createNoteTitle());
    menu.addItem({newNoteTitle(), kCreateNewNoteAction});
    menu.addItem({addToExistingTitle(), kAppendToNoteAction});
    menu.setMenuVisible(true);
}

void TekuNotesMenuWebView::onCreateNewNoteSelected() {
    if (auto delegate = menuDelegate_.lock())
        delegate->createNewNoteWithText(selectedText());
}

void TekuNotesMenuWebView::onAppendToExistingNoteSelected() {
    if (auto delegate = menuDelegate_.lock())
        delegate->appendToExistingNotesWithText(selectedText());
}

bool TekuNotesMenuWebView::canPerformAction(const QString& action) {
    auto delegate = menuDelegate_.lock();
    if (action == QString::fromUtf16(EditMenuController::kCopyAction) && !showingNotesMenu_)
        return delegate && delegate->isCopyAllowed() && !selectedText().isEmpty();
    if (action == kCreateNewNoteAction || action == kCreateNoteAction || action == kAppendToNoteAction)
        return true;
    return false;
}

void TekuNotesMenuWebView::performAction(const QString& action) {
    if (action == QString::fromUtf16(EditMenuController::kCopyAction))
        browser()->copy();
    else if (action == kCreateNoteAction)
        onCreateNoteSelected();
    else if (action == kCreateNewNoteAction)
        onCreateNewNoteSelected();
    else if (action == kAppendToNoteAction)
        onAppendToExistingNoteSelected();
}
