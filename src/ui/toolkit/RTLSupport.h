// Right-to-left layout: the application-wide switch, mirroring a laid-out view inside its
// superview, and the writing direction of text.
//
// Custom layouts compute left-to-right frames in layoutSubviews and then, when
// DeviceRTLSupport::layoutDirectionNeedRTL() is true, send makeRTL to each placed subview once per
// pass (a flip is not idempotent: a second flip moves the view back). Main thread only.
#pragma once

#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace ui {
class TextView;
}

#include <QtCore/QString>
#include <optional>
#include <vector>

namespace DeviceRTLSupport {
// True when the application lays out right to left.
bool layoutDirectionNeedRTL();
// Right to left on a system older than the ones supported: always false here.
bool isLayoutDirectionRTLForIos8();
} // namespace DeviceRTLSupport

namespace ViewRTLSupport {
// Mirrors the view's frame inside its superview when the superview lays out right to left: x becomes
// superview width - x - width. A view without superview, or centred horizontally in it, stays.
void makeHorizontalFlip(ui::View& view);
void makeRTL(ui::View& view);
void makeLTR(ui::View& view);
// makeRTL (makeLTR) on every direct subview not in `without`, in subview order.
void makeRTLForSubviewsWithoutViews(ui::View& view, const std::vector<const ui::View*>& without);
void makeLTRForSubviewsWithoutViews(ui::View& view, const std::vector<const ui::View*>& without);
void makeRTLForAllSubviews(ui::View& view);
void makeLTRForAllSubviews(ui::View& view);
} // namespace ViewRTLSupport

namespace StringRTLSupport {
// Syriac, Hebrew (and its presentation forms) and the Arabic blocks.
bool isRTLCharacter(char16_t unit);
// The first ASCII letter or unit above U+007E, 0 when there is none.
char16_t getFirstDirectionChar(const QString& text);
bool isFirstCharRTL(const QString& text);
// True when the text is not empty and one of its lines starts (in direction) right to left.
bool checkIfNeedToConvertToBidiAttributedString(const QString& text);
// The text with each line's paragraph base direction set from its first direction character, and
// the colour and font (when given) over everything.
ui::AttributedString convertToBidiAttributedStringWithColor(const QString& text, const QColor& color,
                                                            const std::optional<ui::Font>& font);
QString addLTRMark(const QString& text);
QString addRTLMark(const QString& text);
// The right-to-left mark when the first direction character is right to left, else the left-to-right one.
QString addWritingDirecitonMark(const QString& text);
// The text itself on the supported systems.
QString addLTRMarkIfNeeded(const QString& text);
} // namespace StringRTLSupport

namespace TextViewRTLSupport {
// From now on, while one of the text view's paragraphs starts right to left (as typed or set), each
// paragraph takes the writing direction of its first strong character and starts at that
// direction's edge: right-to-left ones at the right (a wrapped paragraph's lines before its last are
// justified then). Otherwise the view's own direction. Once per view is enough; again changes nothing.
void layOutParagraphsInTheirOwnDirection(ui::TextView& view);
} // namespace TextViewRTLSupport
