// The message body's edit menu, opened with a real right press in the page over text selected in
// it: "Copy" where the message allows copying its content (not for a rights-managed message that
// forbids it), "Create note" while the notes application is there; "Create note" shows the menu
// again with "New" and "Add to existing" only (also while another message screen is alive), and
// each hands the selected text to the notes application (played by tests/telemetry/notes_app.py,
// which reads the package the application put on the pasteboard). Copy from the menu and from the
// keyboard follows the message's rights. Screenshots of both menus over the message in the four
// looks.
#include "MessageViewFixture.h"
#include "mail/MessageSecurityServices.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/MenuController.h"
#include "store/RightsManagementLicense.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QMenu>

namespace message_view_edit_menu_test {

using namespace Qt::StringLiterals;
using namespace messageviewtest;

const QString kPhrase = u"The quarterly figures are attached."_s;

class EditMenuFixture : public MessageViewFixture {
protected:
    void setUpIn(const uitest::Look& shown) {
        MessageViewFixture::SetUp();
        runtime_ = qEnvironmentVariable("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
        installMessageSecurityServices();
        useLook(shown);
    }
    void TearDown() override {
        if (QMenu* menu = ui::MenuController::sharedMenuController().visibleMenu())
            menu->hide();
        fnd::UrlOpener::setHandlers(nullptr, nullptr);
        MessageViewFixture::TearDown();
        MailModelServices::setSMime(nullptr);
        MailModelServices::setRightsManagement(nullptr);
        if (runtime_.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime_.toUtf8());
    }
    // The notes application is there (or not); a URL opened for it runs the notes script, which
    // says what it found.
    void notesApplication(bool installed) {
        const QString result = dir_.filePath(u"result.json"_s);
        const QString runtime = dir_.path();
        fnd::UrlOpener::setHandlers(
            [installed](const fnd::Url& url) {
                const QString scheme = url.scheme().value_or(QString());
                return installed && (scheme == u"tvnnotesex" || scheme == u"tvnnotes");
            },
            [result, runtime, this](const fnd::Url& url) {
                opened_ << url.absoluteString();
                const auto run =
                    testsupport::runProgram({u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_NOTES_APP_SCRIPT),
                                             url.absoluteString(), result},
                                            60, {u"XDG_RUNTIME_DIR="_s + runtime});
                if (!run || run->exitCode != 0) {
                    ADD_FAILURE() << "notes script: "
                                  << (run ? run->errors.toStdString() : std::string("did not run"));
                    return false;
                }
                QFile file(result);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                received_ = QJsonDocument::fromJson(file.readAll()).object();
                return true;
            });
    }
    // A message of the phrase; with `copyForbidden` rights-managed without the right to copy.
    MessageItemPtr phraseMessage(const QString& itemId, bool copyForbidden) {
        auto m = htmlMessage(itemId, u"<p>Dear all,</p><p>"_s + kPhrase + u"</p><p>Bob</p>"_s);
        m->setSubject(u"Figures "_s + itemId);
        m->setFrom(address(u"bob@example.test"_s, u"Bob Builder"_s));
        if (copyForbidden) {
            auto license = RightsManagementLicense::insertInManagedObjectContext(context_);
            license->setContentExpiryDate(RightsManagementLicense::noExpirationDate());
            license->setTemplateName(u"Do Not Copy"_s);
            license->setReplyAllowed(true);
            license->setExtractAllowed(false);
            m->setRightsManagementLicense(license);
        }
        return m;
    }
    // Selects the paragraph of the phrase in the page (the application's world reaches the page's
    // document), until the engine reports it as the selection.
    bool selectPhrase(MessageViewController& screen) {
        eval(screen, uR"((function () {
            var wanted = %1;
            var paragraphs = document.querySelectorAll('p');
            for (var i = 0; i < paragraphs.length; ++i) {
                if (paragraphs[i].textContent === wanted) {
                    var range = document.createRange();
                    range.selectNodeContents(paragraphs[i]);
                    var selection = window.getSelection();
                    selection.removeAllRanges();
                    selection.addRange(range);
                    return 'selected';
                }
            }
            return 'none';
        })())"_s.arg(u"'"_s + kPhrase + u"'"_s));
        return testsupport::waitUntil([&] { return screen.bodyWebView()->selectedText() == kPhrase; });
    }
    // A real right press in the middle of the page; the titles of the menu it shows (none: no menu),
    // with a screenshot of the window with the menu drawn where it shows when named.
    QStringList menuAfterRightPress(MessageViewController& screen, const QString& screenshot = QString()) {
        ui::WebEngineView& body = *screen.bodyWebView();
        window->layoutIfNeeded();
        if (!screenshot.isEmpty())
            EXPECT_TRUE(
                waitForPaintedText(body.convertPointToView(QPointF(), nullptr).y() + screen.headerHeight()))
                << "the page shows its text";
        const QPointF at = body.convertPointToView(body.bounds().center(), nullptr);
        QWidget* page = uitest::widgetAt(*window, at);
        EXPECT_TRUE(page && body.engineView()->isAncestorOf(page)) << "the press lands in the page";
        const QPoint local = page->mapFrom(window.get(), at.toPoint());
        QTest::mousePress(page, Qt::RightButton, {}, local);
        QTest::mouseRelease(page, Qt::RightButton, {}, local);
        return shownMenu(screenshot);
    }
    QStringList shownMenu(const QString& screenshot = QString()) {
        QStringList titles;
        auto& controller = ui::MenuController::sharedMenuController();
        if (!testsupport::waitUntil([&] { return controller.isMenuVisible(); }, 2))
            return titles;
        QMenu* menu = controller.visibleMenu();
        for (QAction* action : menu->actions())
            titles << action->text();
        if (!screenshot.isEmpty()) {
            QImage shot = window->snapshot();
            QPainter painter(&shot);
            painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
            painter.end();
            uitest::saveScreenshot(shot, screenshot);
        }
        return titles;
    }
    // Chooses the item with a real click in the menu.
    void choose(const QString& title) {
        QMenu* menu = ui::MenuController::sharedMenuController().visibleMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        FAIL() << "no item " << title.toStdString();
    }
    void hideMenu() {
        auto& controller = ui::MenuController::sharedMenuController();
        controller.setMenuVisible(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !controller.isMenuVisible(); }));
        testsupport::drainMainQueue();
    }

    QTemporaryDir dir_;
    QString runtime_;
    QStringList opened_;
    QJsonObject received_;
};

class MessageViewEditMenu : public EditMenuFixture, public ::testing::WithParamInterface<uitest::Look> {
protected:
    void SetUp() override { setUpIn(GetParam()); }
};

// The copy rule has no look of its own: the phone's.
class MessageViewCopy : public EditMenuFixture {
protected:
    void SetUp() override { setUpIn(uitest::kScreenLooks[0]); }
};

TEST_P(MessageViewEditMenu, CopyFollowsTheMessagesRightsAndTheNotesItemsTheNotesApplication) {
    std::vector<MessageItemPtr> messages{phraseMessage(u"open"_s, false), phraseMessage(u"closed"_s, true)};
    ASSERT_TRUE(context_->save());
    showList(messages);
    const struct {
        qsizetype row;
        bool notesInstalled;
        bool selected;
        QStringList menu;
    } cases[] = {
        {0, true, true, {u"Copy"_s, u"Create note"_s}},
        {0, false, true, {u"Copy"_s}},
        {0, true, false, {u"Create note"_s}},
        {1, true, true, {u"Create note"_s}},
        {1, false, true, {}},
    };
    qsizetype shownRow = -1;
    MessageViewController* screen = nullptr;
    for (const auto& one : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << one.row << " notes " << one.notesInstalled << " selected " << one.selected);
        if (one.row != shownRow) {
            if (screen) {
                navigation->popViewControllerAnimated(false);
                window->layoutIfNeeded();
            }
            screen = open(one.row);
            ASSERT_TRUE(screen);
            shownRow = one.row;
        }
        notesApplication(one.notesInstalled);
        if (one.selected)
            ASSERT_TRUE(selectPhrase(*screen));
        else
            eval(*screen, u"window.getSelection().removeAllRanges(), 'cleared'"_s);
        if (!one.selected)
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return screen->bodyWebView()->selectedText().isEmpty(); }));
        const QString name = one.row == 0 && one.notesInstalled && one.selected
                                 ? u"message_view_edit_menu_"_s + GetParam().name()
                                 : QString();
        EXPECT_EQ(menuAfterRightPress(*screen, name), one.menu);
        ASSERT_NO_FATAL_FAILURE(hideMenu());
    }
}

// Another message screen alive meanwhile (an attached mail's, say) keeps its own notes items: the
// menu shown again holds New and Add to existing only.
TEST_P(MessageViewEditMenu, NewAndAddToExistingHandTheSelectedTextToTheNotesApplication) {
    std::vector<MessageItemPtr> messages{phraseMessage(u"notes"_s, false), phraseMessage(u"other"_s, false)};
    ASSERT_TRUE(context_->save());
    showList(messages);
    const auto other =
        MessageViewController::createWithMessage(messages[1], context_, account_, recorded.services());
    other->view();
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    notesApplication(true);
    const struct {
        QString item;
        int opType; // the package's operation: 4 a new note, 5 added to an existing one
    } cases[] = {{u"New"_s, 4}, {u"Add to existing"_s, 5}};
    ASSERT_TRUE(waitForPaintedText(screen->bodyWebView()->convertPointToView(QPointF(), nullptr).y() +
                                   screen->headerHeight()));
    for (const auto& one : cases) {
        SCOPED_TRACE(one.item.toStdString());
        opened_.clear();
        received_ = {};
        ASSERT_TRUE(selectPhrase(*screen));
        ASSERT_TRUE(menuAfterRightPress(*screen).contains(u"Create note"_s));
        choose(u"Create note"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shownMenu().contains(u"New"_s); }));
        EXPECT_EQ(shownMenu(one.opType == 4 ? u"message_view_notes_menu_"_s + GetParam().name() : QString()),
                  (QStringList{u"New"_s, u"Add to existing"_s}))
            << "New and Add to existing only: no Copy, no Create note";
        EXPECT_TRUE(screen->bodyEditMenu().showingNotesMenu());
        choose(one.item);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !received_.isEmpty(); }, 60))
            << "the notes app is opened";
        ASSERT_EQ(opened_.size(), 1);
        EXPECT_TRUE(opened_.front().startsWith(u"tvnnotesex://kSendDataAction?"_s))
            << opened_.front().toStdString();
        EXPECT_EQ(received_.value(u"opType"_s).toInt(), one.opType);
        EXPECT_EQ(received_.value(u"body"_s).toString(), kPhrase);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->bodyEditMenu().showingNotesMenu(); }));
        EXPECT_FALSE(ui::MenuController::sharedMenuController().hasItemWithTitle(u"New"_s));
    }
}

// Copy, from the menu and from the keyboard, puts the selected text on the clipboard where the
// message allows it; from a rights-managed message that forbids copying the keyboard copies
// nothing (and the menu has no Copy).
// Whether the notes application is there is asked of the desktop (its handler query runs programs,
// waited for) only when a menu is about to show, never while a message opens.
TEST_F(MessageViewCopy, OpeningAMessageAsksTheDesktopNothingUntilItsMenuShows) {
    std::vector<MessageItemPtr> messages{phraseMessage(u"asked"_s, false), phraseMessage(u"next"_s, false)};
    ASSERT_TRUE(context_->save());
    int asked = 0;
    fnd::UrlOpener::setHandlers(
        [&asked](const fnd::Url& url) {
            ++asked;
            const QString scheme = url.scheme().value_or(QString());
            return scheme == u"tvnnotesex" || scheme == u"tvnnotes";
        },
        [](const fnd::Url&) { return false; });
    showList(messages);
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    screen->setMessage(messages[1]);
    ASSERT_TRUE(waitForPage(*screen));
    EXPECT_EQ(asked, 0) << "opening and showing messages ask nothing of the desktop";
    ASSERT_TRUE(selectPhrase(*screen));
    EXPECT_EQ(menuAfterRightPress(*screen), (QStringList{u"Copy"_s, u"Create note"_s}));
    EXPECT_GT(asked, 0) << "the menu about to show asks";
    ASSERT_NO_FATAL_FAILURE(hideMenu());
}

TEST_F(MessageViewCopy, TheMenusAndTheKeyboardsCopyFollowTheMessagesRights) {
    std::vector<MessageItemPtr> messages{phraseMessage(u"open"_s, false), phraseMessage(u"closed"_s, true)};
    ASSERT_TRUE(context_->save());
    showList(messages);
    notesApplication(false);
    QClipboard& clipboard = *QGuiApplication::clipboard();
    const auto pageOf = [&](MessageViewController& screen) {
        ui::WebEngineView& body = *screen.bodyWebView();
        window->layoutIfNeeded();
        return uitest::widgetAt(*window, body.convertPointToView(body.bounds().center(), nullptr));
    };
    const struct {
        qsizetype row;
        bool fromMenu;
        bool copied;
    } cases[] = {{0, true, true}, {0, false, true}, {1, false, false}};
    for (const auto& one : cases) {
        SCOPED_TRACE(testing::Message() << "row " << one.row << (one.fromMenu ? " menu" : " keyboard"));
        MessageViewController* screen = open(one.row);
        ASSERT_TRUE(screen);
        clipboard.setText(u"before"_s);
        ASSERT_TRUE(selectPhrase(*screen));
        QWidget* page = pageOf(*screen);
        ASSERT_TRUE(page);
        if (one.fromMenu) {
            ASSERT_EQ(menuAfterRightPress(*screen), QStringList{u"Copy"_s});
            choose(u"Copy"_s);
        } else {
            page->setFocus();
            QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
        }
        if (one.copied) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return clipboard.text() == kPhrase; }))
                << clipboard.text().toStdString();
        } else {
            // The engine answers a script only after the input sent before it.
            eval(*screen, u"'after the key'"_s);
            testsupport::drainMainQueue();
            EXPECT_EQ(clipboard.text(), u"before"_s);
        }
        ASSERT_NO_FATAL_FAILURE(hideMenu());
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, MessageViewEditMenu, ::testing::ValuesIn(uitest::kScreenLooks),
                         [](const ::testing::TestParamInfo<uitest::Look>& info) {
                             return info.param.name().replace(u'-', u'_').toStdString();
                         });

} // namespace message_view_edit_menu_test
