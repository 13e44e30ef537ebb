// The notes items of the message body's edit menu, driven through real context-menu and mouse events
// on an offscreen window.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "telemetry/notes/TekuNotesMenuWebView.h"

#include <QtCore/QDir>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextBrowser>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace NotesMenuTest {

// Stands in for the owner of the web view. The two flags are the answers the menu asks for and can
// be flipped during a test; the two lists keep the texts in the order they were handed over.
class MenuDelegate : public TekuNotesWebViewMenuDelegate {
public:
    bool shouldEnableTekuNotesMenuOptions() override { return enabled; }
    bool isCopyAllowed() override { return copyAllowed; }
    void createNewNoteWithText(const QString& text) override { newNotes << text; }
    void appendToExistingNotesWithText(const QString& text) override { appended << text; }
    bool enabled = true;
    bool copyAllowed = true;
    QStringList newNotes;
    QStringList appended;
};

// Gives an empty list both when no menu is visible and when a visible menu has no items, so a test
// that expects emptiness must first wait for the menu to be visible.
QStringList menuTitles() {
    QStringList titles;
    if (QMenu* menu = EditMenuController::sharedMenuController().visibleMenu())
        for (QAction* action : menu->actions())
            titles << action->text();
    return titles;
}

// Opens the context menu with a real event at the middle of the body.
void openContextMenu(TekuNotesMenuWebView& view) {
    // The text browser is a scroll area, whose mouse and context-menu events are delivered to its
    // viewport, so the event is sent there and not to the browser.
    QWidget* viewport = view.browser()->viewport();
    const QPoint local = viewport->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, viewport->mapToGlobal(local));
    QApplication::sendEvent(viewport, &event);
}

// Chooses a menu item with a real mouse click.
void choose(const QString& title) {
    QMenu* menu = EditMenuController::sharedMenuController().visibleMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            // actionGeometry is in the menu's own coordinates, which is what mouseClick expects.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            // Leaves at once, because the click may change the menu and its actions while the loop
            // is still walking them.
            return;
        }
    }
    FAIL() << "no item " << title.toStdString();
}

// Follows one path through both menus: the first offers the notes entry, choosing it replaces the
// items with the two kinds of note, and choosing one of those hands the selected text to the
// delegate.
TEST(NotesMenu, CreateNoteLeadsToNewAndAddToExistingWithoutCopy) {
    auto delegate = std::make_shared<MenuDelegate>();
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 300));
    auto view = std::make_shared<TekuNotesMenuWebView>(QRectF(0, 0, 375, 300), delegate);
    window->addSubview(view);
    window->makeKeyAndVisible();
    view->loadHTMLString(u"<p>Quarterly figures are attached.</p>"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->isLoading(); }));
    // The notes items work on the selection, so selecting everything makes the expected text the
    // whole paragraph.
    view->browser()->selectAll();

    int willShow = 0, didHide = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto a = center.addObserverForName(QString::fromUtf16(kMenuControllerWillShowMenuNotification), nullptr,
                                       nullptr, [&](const fnd::Notification&) { ++willShow; });
    auto b = center.addObserverForName(QString::fromUtf16(kMenuControllerDidHideMenuNotification), nullptr,
                                       nullptr, [&](const fnd::Notification&) { ++didHide; });

    openContextMenu(*view);
    openContextMenu(*view); // shown twice: the item is there once
    EXPECT_EQ(willShow, 2);
    ASSERT_TRUE(
        testsupport::waitUntil([] { return EditMenuController::sharedMenuController().isMenuVisible(); }));
    EXPECT_EQ(menuTitles(), (QStringList{u"Copy"_s, u"Create note"_s}));

    choose(u"Create note"_s);
    // Choosing the entry does not call the delegate yet; the second menu appears later, so its
    // title is waited for.
    ASSERT_TRUE(testsupport::waitUntil([] { return menuTitles().contains(u"New"_s); }));
    EXPECT_TRUE(view->showingNotesMenu());
    EXPECT_EQ(menuTitles(), (QStringList{u"New"_s, u"Add to existing"_s}));
    QMenu* notesMenu = EditMenuController::sharedMenuController().visibleMenu();
    uitest::saveScreenshot(notesMenu->grab(), u"notes-edit-menu"_s);

    choose(u"New"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->showingNotesMenu(); }));
    // The delegate gets plain text, without the paragraph tags that were loaded.
    EXPECT_EQ(delegate->newNotes, QStringList{u"Quarterly figures are attached."_s});
    // A lower bound is enough, since menus are replaced and hidden more than once along the way.
    EXPECT_GE(didHide, 1);
    // The controller is shared, so items left behind would turn up in the next menu that is
    // opened.
    EXPECT_FALSE(EditMenuController::sharedMenuController().hasItemWithTitle(u"New"_s));

    // Disabled by the delegate: the item goes; copy follows the delegate's answer.
    delegate->enabled = false;
    delegate->copyAllowed = false;
    openContextMenu(*view);
    ASSERT_TRUE(
        testsupport::waitUntil([] { return EditMenuController::sharedMenuController().isMenuVisible(); }));
    // With both answers negative the menu is visible but has no items, which is why visibility is
    // awaited above.
    EXPECT_TRUE(menuTitles().isEmpty());
    // Hides the shared menu so that it does not stay open for whatever test runs next.
    EditMenuController::sharedMenuController().setMenuVisible(false);
}

} // namespace NotesMenuTest
