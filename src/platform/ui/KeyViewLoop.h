// The key-view loop: where Tab and Shift+Tab take the keyboard from a text field.
//
// The loop holds the text fields of the part of the window the field is in (the window's subview
// that holds it: the root controller's view, a presented screen's dimming layer, an overlay) that
// are shown, enabled and take touches. They come in reading order: top to bottom, then leading to
// trailing (left to right; right to left when the application's layout is right to left). Fields
// share a line when their vertical middles lie within the first one's height.
//
// A table view is one place in that order (at its frame), where all its fields come: those of its
// header view, then row by row in index-path order (a row out of sight is scrolled in to make its
// cell), then those of its footer view. The loop wraps from the last field to the first.
//
// Moving resigns the field first (its delegate may keep it: then nothing moves; ending may change
// the rows, so the loop is read afterwards), then offers the keyboard to each next field in turn
// (a delegate may refuse it: then the one after) and scrolls the one that takes it into sight. When
// no other field takes it, the field gets it back. A table scrolled in the search and left keeps the
// offset it had. Main thread only.
#pragma once

namespace ui {

class TextField;

// Moves the keyboard from `field` to the next (forward) or previous field of its loop. False when the
// field is in no window.
bool moveKeyboardFocus(TextField& field, bool forward);

} // namespace ui
