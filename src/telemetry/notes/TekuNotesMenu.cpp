/*
 * Runs a two-stage edit menu, with showingNotesMenu_ telling the stages apart. While it is false,
 * each showing of the menu adds or removes "Create note"; choosing that item sets the flag, swaps
 * in the two notes items and shows the menu again. Once the menu has really hidden, the flag is
 * cleared and the pair removed. The item list is shared by the process, so canPerformAction
 * decides from the flag what this view offers.
 */
#include "telemetry/notes/TekuNotesMenu.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCreateNoteAction = u"onCreateNoteSelected"_s;
const QString kCreateNewNoteAction = u"onCreateNewNoteSelected"_s;
const QString kAppendToNoteAction = u"onAppendToExistingNoteSelected"_s;

} // namespace

TekuNotesMenu::TekuNotesMenu(std::weak_ptr<TekuNotesWebViewMenuDelegate> menuDelegate, Page page)
    : menuDelegate_(std::move(menuDelegate))
    , page_(std::move(page)) {
    // The handlers hold a bare this, so they are valid only while this object lives; the tokens
    // are members and share its lifetime.
    auto& center = fnd::NotificationCenter::defaultCenter();
    willShow_ =
        center.addObserverForName(QString::fromUtf16(ui::kMenuControllerWillShowMenuNotification), nullptr,
                                  nullptr, [this](const fnd::Notification&) { menuWillShowNotification(); });
    didHide_ =
        center.addObserverForName(QString::fromUtf16(ui::kMenuControllerDidHideMenuNotification), nullptr,
                                  nullptr, [this](const fnd::Notification&) { menuDidHideNotification(); });
}

TekuNotesMenu::~TekuNotesMenu() = default;

QString TekuNotesMenu::createNoteTitle() {
    return fnd::localized(u"Create note"_s);
}
QString TekuNotesMenu::newNoteTitle() {
    return fnd::localized(u"New"_s);
}
QString TekuNotesMenu::addToExistingTitle() {
    return fnd::localized(u"Add to existing"_s);
}

void TekuNotesMenu::initializeMenuControllerItems() {
    auto delegate = menuDelegate_.lock();
    auto& menu = ui::MenuController::sharedMenuController();
    const QString title = createNoteTitle();
    // A delegate that no longer exists counts as one that disables the items, so "Create note" is
    // taken away.
    if (delegate && delegate->shouldEnableTekuNotesMenuOptions()) {
        // This runs at each showing, and without the test "Create note" would be added again every
        // time.
        if (!menu.hasItemWithTitle(title))
            menu.addItem({title, kCreateNoteAction});
    } else {
        menu.removeItemWithTitle(title);
    }
}

void TekuNotesMenu::menuWillShowNotification() {
    // In the second stage the menu must hold just the notes pair; setting it up again would bring
    // "Create note" back.
    if (!showingNotesMenu_)
        initializeMenuControllerItems();
}

void TekuNotesMenu::menuDidHideNotification() {
    // A hide that belongs to the menu shown again for the notes items is not the end of it.
    if (ui::MenuController::sharedMenuController().isMenuVisible())
        return;
    showingNotesMenu_ = false;
    auto& menu = ui::MenuController::sharedMenuController();
    // Items are found by title, so removal has to use the same title functions that added them.
    menu.removeItemWithTitle(newNoteTitle());
    menu.removeItemWithTitle(addToExistingTitle());
}

void TekuNotesMenu::onCreateNoteSelected() {
    // Set before the menu is shown again, because menuWillShowNotification and canPerformAction
    // read it to tell the stage.
    showingNotesMenu_ = true;
    auto& menu = ui::MenuController::sharedMenuController();
    menu.removeItemWithTitle(createNoteTitle());
    menu.addItem({newNoteTitle(), kCreateNewNoteAction});
    menu.addItem({addToExistingTitle(), kAppendToNoteAction});
    menu.setMenuVisible(true);
}

void TekuNotesMenu::onCreateNewNoteSelected() {
    // The selection is read when the item is chosen, not when the menu opened. A view that gave no
    // selectedText function yields a null string.
    if (auto delegate = menuDelegate_.lock())
        delegate->createNewNoteWithText(page_.selectedText ? page_.selectedText() : QString());
}

void TekuNotesMenu::onAppendToExistingNoteSelected() {
    if (auto delegate = menuDelegate_.lock())
        delegate->appendToExistingNotesWithText(page_.selectedText ? page_.selectedText() : QString());
}

bool TekuNotesMenu::canPerformAction(const QString& action) {
    auto delegate = menuDelegate_.lock();
    // In the second stage Copy skips this test, matches none of the later ones and reaches the
    // final false. In the first it needs a live delegate that allows it and a selection that is
    // not empty.
    if (action == QString::fromUtf16(ui::MenuController::kCopyAction) && !showingNotesMenu_)
        return delegate && delegate->isCopyAllowed() && page_.selectedText && !page_.selectedText().isEmpty();
    // Each menu offers its own stage's items, whatever another view's menu put among the
    // process-wide items meanwhile.
    if (action == kCreateNoteAction)
        return !showingNotesMenu_;
    if (action == kCreateNewNoteAction || action == kAppendToNoteAction)
        return showingNotesMenu_;
    return false;
}

// Runs the action without asking canPerformAction again; an unknown action does nothing.
void TekuNotesMenu::performAction(const QString& action) {
    if (action == QString::fromUtf16(ui::MenuController::kCopyAction)) {
        if (page_.copy)
            page_.copy();
    } else if (action == kCreateNoteAction) {
        onCreateNoteSelected();
    } else if (action == kCreateNewNoteAction) {
        onCreateNewNoteSelected();
    } else if (action == kAppendToNoteAction) {
        onAppendToExistingNoteSelected();
    }
}
