// The diagnostics tool's one progress overlay and its toaster: what the global progress indicator
// (EASProgressIndicator, which the set-up, the engine and the screens report through) shows once
// install() made it the indicator's display.
//
// The overlay is a dimmed layer over the whole key window with a white spinner, a title and a
// subtitle; every step of a test reports its progress through it. The toaster is a small rounded
// message at the bottom of the key window that closes itself after a few seconds.
//
// - Both may be asked for from any thread: texts are looked up in the string table on the caller's
//   thread, all view work runs on the main queue.
// - A new overlay replaces the open one: exactly one background, one spinner and two labels are ever
//   on screen. The views of the open overlay and the open toaster are kept here (main queue only).
// - A toaster always sits above the overlay, with a white background and black text.
// - Texts are broken into lines of three words (the toaster: five), loose colons removed (a colon
//   standing alone or at a word's edge; never one inside an address, a URL or a time), words longer
//   than twenty characters cut into hyphenated pieces.
#pragma once

#include "activesync/setup/DiagnosticsServices.h"

#include <QtCore/QString>
#include <memory>
#include <vector>

namespace ui {
class Label;
class View;
} // namespace ui

class EASProgressOverlay {
public:
    // Makes the overlay the global progress indicator's display (idempotent).
    static void install();

    // Accessibility identifiers of the overlay's parts and the toaster (for tests and tooling).
    static constexpr auto kBackgroundIdentifier = u"EASProgressBackground";
    static constexpr auto kSpinnerIdentifier = u"EASProgressSpinner";
    static constexpr auto kTitleIdentifier = u"EASProgressTitle";
    static constexpr auto kSubtitleIdentifier = u"EASProgressSubtitle";
    static constexpr auto kToasterIdentifier = u"EASProgressToaster";

    // Shows the overlay (replacing any open one) on the key window; a window-less application
    // shows nothing.
    static void displayGlobalProgressIndicatorWithTitle(const QString& title, const QString& subtitle);
    // Removes the open overlay (nothing when none is open).
    static void dismissGlobalHud();
    // A toaster for `seconds` (3 when 0); ignored while one is open.
    static void popToasterWithTimeout(double seconds, const QString& text);

    // The text with its loose colons removed (a colon is kept between two non-blank characters, and
    // the IPv6 shorthand "::" beside one), split at single blanks, empty pieces skipped, pieces
    // longer than 20 characters cut into 20-character chunks joined by "-" and a line break; each
    // kept piece is followed by a blank, and every `wordCount`-th one (0: none) by a line break.
    static QString processedTextAtEveryWordCount(const QString& text, int wordCount);

    // The open overlay's views and the open toaster (main queue).
    static bool isOpenProgressView();
    static const std::vector<std::shared_ptr<ui::View>>& openProgressViews();
    static std::shared_ptr<ui::Label> toasterView();
    static bool canOpenToaster() { return !toasterView(); }
    static void closeToaster();
};
