// Presses in the body's page. A right press shows the process-wide edit menu over the selection,
// with "Copy" where the message allows its content to be copied and the notes application's items
// ("Create note", then "New" or "Add to existing") while that application is there; the chosen item
// hands the selected text over to it. The keyboard's copy follows the same rule as the menu's. The
// engine's own context menu never shows. On the tablet a
// tap in the page (the page still gets it) opens a draft or a message waiting in the outbox in the
// compose screen (onWebViewTapped).
#include "platform/foundation/Dispatch.h"
#include "platform/ui/WeakAction.h"
#include "platform/webengine/WebEngineView.h"
#include "telemetry/notes/TekuNotesManager.h"
#include "ui/messageview/MessageViewController.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>

namespace {

// A press and release of the left button this close together is a tap, not a selection drag.
constexpr int kTapSlop = 8;

class BodyPresses : public QObject {
public:
    BodyPresses(MessageViewController& screen, std::function<void()> tapped, bool watchesTaps)
        : screen_(screen)
        , tapped_(std::move(tapped))
        , watchesTaps_(watchesTaps) {
        qApp->installEventFilter(this);
    }
    ~BodyPresses() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool key = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::ContextMenu && !key)
            return false;
        QWidget* engine = screen_.isViewLoaded() ? screen_.bodyWebView()->engineView() : nullptr;
        if (!engine)
            return false;
        // The watched object is compared by its address alone, never called: Qt also sends these
        // events to objects it is destroying (another page's quick item losing its focus as its view
        // goes), on which even a cast's type check is undefined.
        QWidget* widget = watched == engine ? engine : nullptr;
        if (!widget)
            for (QWidget* inside : engine->findChildren<QWidget*>())
                if (watched == inside) {
                    widget = inside;
                    break;
                }
        if (!widget)
            return false;
        if (type == QEvent::ContextMenu)
            return true;
        if (key) {
            // Content that may not be copied is not copied from the keyboard either.
            auto* press = static_cast<QKeyEvent*>(event);
            const bool copies = press->matches(QKeySequence::Copy) || press->matches(QKeySequence::Cut);
            if (!copies || screen_.isCopyAllowed())
                return false;
            event->accept();
            return true;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (mouse->button() == Qt::RightButton) {
            if (type == QEvent::MouseButtonPress)
                screen_.showBodyEditMenuAt(global);
            return true;
        }
        if (mouse->button() != Qt::LeftButton || !watchesTaps_)
            return false;
        if (type == QEvent::MouseButtonPress) {
            pressedAt_ = global;
        } else if (pressedAt_ && (global - *pressedAt_).manhattanLength() <= kTapSlop) {
            pressedAt_.reset();
            // After the page has had the release.
            fnd::DispatchQueue::main()->async(tapped_);
        }
        return false;
    }

private:
    MessageViewController& screen_;
    std::function<void()> tapped_;
    bool watchesTaps_;
    std::optional<QPoint> pressedAt_;
};

} // namespace

bool MessageViewController::shouldEnableTekuNotesMenuOptions() {
    return TekuNotesManager::isTekuNotesInstalled();
}

bool MessageViewController::isCopyAllowed() {
    return message_ && message_->messageSupportsCopyOfContent();
}

void MessageViewController::createNewNoteWithText(const QString& text) {
    TekuNotesManager::flipToTekuNotesCreatingNewNoteWithText(text);
}

void MessageViewController::appendToExistingNotesWithText(const QString& text) {
    TekuNotesManager::flipToTekuNotesAppendingToExistingNoteWithText(text);
}

TekuNotesMenu& MessageViewController::bodyEditMenu() {
    if (!bodyEditMenu_) {
        bodyWebView();
        bodyEditMenu_ = std::make_unique<TekuNotesMenu>(
            weakAs<TekuNotesWebViewMenuDelegate>(),
            TekuNotesMenu::Page{[this] { return bodyWebView_ ? bodyWebView_->selectedText() : QString(); },
                                [this] {
                                    if (bodyWebView_ && bodyWebView_->engineView())
                                        bodyWebView_->engineView()->triggerPageAction(QWebEnginePage::Copy);
                                }});
    }
    return *bodyEditMenu_;
}

void MessageViewController::installBodyPresses() {
    // The menu's notes items are made when a menu is about to show (the notes application may come
    // and go meanwhile): asking for it here ran the desktop's handler query, two programs waited for
    // on the main thread, in every opening of a message, before its page could start.
    bodyEditMenu();
    if (!bodyPresses_)
        bodyPresses_ = std::make_unique<BodyPresses>(
            *this, ui::weakAction(this, &MessageViewController::onWebViewTapped), isPad());
}

void MessageViewController::showBodyEditMenuAt(const QPoint& globalPosition) {
    if (!message_ || !bodyWebView_ || !bodyWebView_->engineView())
        return;
    ui::MenuController::sharedMenuController().showMenu(bodyWebView_->engineView(), globalPosition,
                                                        &bodyEditMenu());
}
