// Helpers on texts that hold the online-meeting service's nine-digit meeting ids.
//
// StringParlaneHelper works on digit groups inside any text: three groups of three digits, separated
// by any run of white space (no-break spaces included), "-" and ".", collapsed or dash-grouped.
// StringPLN builds the display forms of one id: the trimmed text, when it is exactly nine characters
// long (characters, not digits), in three dash-joined groups, in the "PLN: %@" label or the
// "Meeting ID: %@\n" line (localized); any other text comes back trimmed and otherwise unchanged.
#pragma once

#include "platform/foundation/TextCheckingResult.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

namespace StringParlaneHelper {
// Every digit group "ddd ddd ddd" of the text written "ddddddddd".
QString plnDigitsOnly(const QString& text);
// Every digit group written "ddd-ddd-ddd".
QString formattedPLNMeetingId(const QString& text);
// Whether plnDigitsOnly of the text is `meetingId`.
bool matchesPLN(const QString& text, const QString& meetingId);
// Whether the URL's text holds a written meeting id ("PLN" or "P2N" and nine digits).
bool urlMatchesPLNId(const fnd::Url& url);
// The detector's items of the text, without the phone numbers that are the meeting id and the links
// that hold a written meeting id; every item when `excludedMeetingId` is empty.
std::vector<fnd::TextCheckingResult>
matchesInStringExcludingPLN(const QString& text, const QString& excludedMeetingId, quint64 types);
} // namespace StringParlaneHelper

namespace StringPLN {
// Characters 0-2, 3-5 and 6-8 of a nine-character text.
QStringList meetingIdComponentsFromString(const QString& nineCharacters);
QString threeDigitsStringFromPLNString(const QString& text);
QString meetingIdThreeDigitsStringFromPLNString(const QString& text);
QString meetingIDWithPLNPrefix(const QString& text);
} // namespace StringPLN
