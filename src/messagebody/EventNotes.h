// The notes of an event or an invitation as a page shows them: outside content, like a mail body.
//
// notesHtml gives the HTML that goes through the body cleaner (MessageLoader, the same pass and the
// same bounds as a mail body: HtmlSanitizer.h, docs/SANITISER.md): HTML notes as they are, plain
// notes escaped with "<br>" line breaks inside a division of automatic direction (past
// HtmlSanitizer::kFallbackBreaksPerBlock lines, in blocks of at most that many, which Chromium lays
// out in linear time), their links and phone numbers made into anchors. Links are looked for only in notes of
// at most kMaxDetectedNotesLength characters (longer ones are escaped alone: the cleaner would refuse or cut
// them anyway, and the detection runs where the screen runs). Thread-safe.
#pragma once

#include "messagebody/HtmlSanitizer.h"

#include <QtCore/QString>

namespace messagebody {

class EventNotes {
public:
    static constexpr qsizetype kMaxDetectedNotesLength = HtmlSanitizer::kMaxFallbackLength;

    static QString notesHtml(const QString& body, bool isHtml);
};

} // namespace messagebody
