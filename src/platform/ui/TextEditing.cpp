/*
 * Works out what a key press or an input-method event would do to a text, from a snapshot of the
 * editor's text, cursor and selection. Nothing here changes the text: the results are plain
 * values, and the editor offers them to its owner before it lets Qt act on the event. In
 * changeForKeyPress the first test that matches decides, from shortcuts through the editing keys
 * to plain typing.
 */
#include "platform/ui/TextEditing.h"

#include <QtGui/QClipboard>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>

namespace ui::textediting {

namespace {

// One control character rejects the whole string. Escape, for one, arrives with the text 0x1B and
// must not count as typing.
bool isTypedText(const QString& text, bool tabIsText) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if ((c.unicode() < 0x20 && !(tabIsText && c == u'\t')) || c.unicode() == 0x7F)
            return false;
    return true;
}

// The length of the character that ends at `end` (a surrogate pair counts as one).
qsizetype lengthOfCharacterBefore(const QString& text, qsizetype end) {
    // Ranges count UTF-16 units. With "a" and an emoji before the cursor at 3 this gives 2, so
    // Backspace removes units 1 and 2 rather than half a pair.
    return end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate() ? 2 : 1;
}

qsizetype lengthOfCharacterAt(const QString& text, qsizetype start) {
    return start + 1 < text.size() && text[start].isHighSurrogate() && text[start + 1].isLowSurrogate() ? 2
                                                                                                        : 1;
}

KeyChange offer(fnd::Range range, QString replacement = {}) {
    return KeyChange{KeyChange::Kind::Offer, range, std::move(replacement)};
}

} // namespace

KeyChange changeForKeyPress(const QKeyEvent& event, const EditorState& state, const KeyOptions& options) {
    if (event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo))
        return KeyChange{KeyChange::Kind::Swallow, {}, {}};
    // Without a selection this is an empty range at the cursor, so a replacement inserts there and
    // removes nothing.
    const fnd::Range insertion = state.selection.value_or(fnd::Range{state.cursor, 0});
    if (event.matches(QKeySequence::Paste))
        return offer(insertion, QGuiApplication::clipboard()->text());
    if (event.matches(QKeySequence::Cut)) {
        if (!state.selection || !options.cutAllowed)
            return KeyChange{KeyChange::Kind::Swallow, {}, {}};
        return offer(*state.selection);
    }
    const bool isReturn = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // KeyChange{} has the kind None: where Return types no line break, the key is left to the
    // editor.
    if (isReturn)
        return options.returnTypesLineBreak ? offer(insertion, QStringLiteral("\n")) : KeyChange{};
    if (event.key() == Qt::Key_Backspace) {
        if (state.selection)
            return offer(*state.selection);
        if (state.cursor <= 0)
            return {};
        const qsizetype length = lengthOfCharacterBefore(state.text, state.cursor);
        return offer(fnd::Range{state.cursor - length, length});
    }
    if (event.key() == Qt::Key_Delete) {
        if (state.selection)
            return offer(*state.selection);
        if (state.cursor >= state.text.size())
            return {};
        return offer(fnd::Range{state.cursor, lengthOfCharacterAt(state.text, state.cursor)});
    }
    if (isTypedText(event.text(), options.tabIsText) &&
        !(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return offer(insertion, event.text());
    return {};
}

std::optional<fnd::Range> rangeForInputMethod(const QInputMethodEvent& event, const EditorState& state) {
    if (event.commitString().isEmpty() && event.replacementLength() <= 0)
        return std::nullopt;
    if (state.selection)
        return state.selection;
    // replacementStart counts from the cursor and may be negative: cursor 5, start -2 and length 2
    // give the range at 3 with length 2.
    return fnd::Range{state.cursor + event.replacementStart(), event.replacementLength()};
}

bool focusLossEndsEditing(const QFocusEvent& event) {
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

} // namespace ui::textediting
