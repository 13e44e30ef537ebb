// What a key press or an input-method event in a Qt text editor would change, as the range of the
// text it replaces and the replacement, so that text views and text fields can offer the change to
// their delegate before the editor makes it.
//
// - Paste replaces the selection (or inserts at the cursor) with the clipboard's text; cut removes
//   the selection (a cut with nothing selected, or where cutting is not allowed, is swallowed).
// - Backspace and Delete remove the selection, else one character before or after the cursor; a
//   surrogate pair (an emoji, say) counts as one character.
// - Typed text (no control characters, tab only where the options allow it, no Control or Meta
//   modifier) replaces the selection or goes in at the cursor; Return types a line break where the
//   options say so.
// - Undo and redo are swallowed: the editors keep no history the delegate did not see.
// Anything else is no change and goes to the editor as it is. Main thread only.
#pragma once

#include "platform/foundation/Range.h"

#include <QtCore/QString>
#include <optional>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace ui::textediting {

struct EditorState {
    QString text;
    qsizetype cursor = 0;
    // Set when text is selected.
    std::optional<fnd::Range> selection;
};

struct KeyOptions {
    bool returnTypesLineBreak = false;
    bool tabIsText = false;
    bool cutAllowed = true;
};

struct KeyChange {
    enum class Kind { None, Offer, Swallow };
    Kind kind = Kind::None;
    fnd::Range range;
    QString replacement;
};

KeyChange changeForKeyPress(const QKeyEvent& event, const EditorState& state, const KeyOptions& options);

// Whether a key press ends with its change: swallowed, or offered and refused by `offer(range,
// replacement)`; otherwise the editor handles the key itself.
template <typename Offer> bool keyPressStops(const KeyChange& change, Offer&& offer) {
    return change.kind == KeyChange::Kind::Swallow ||
           (change.kind == KeyChange::Kind::Offer && !offer(change.range, change.replacement));
}

// The range an input-method event replaces when it commits text or replaces some; nothing when it
// only changes the pre-edit text.
std::optional<fnd::Range> rangeForInputMethod(const QInputMethodEvent& event, const EditorState& state);

// Whether losing the focus this way ends editing (switching windows or opening a popup does not).
bool focusLossEndsEditing(const QFocusEvent& event);

} // namespace ui::textediting
