/*
 * Turns the notes of an event into one HTML string in a single pass from left to right. HTML notes
 * leave unchanged; plain notes are cut into matches and the text between them, each piece escaped
 * on its own, and the line breaks are written last over the joined result.
 */
#include "messagebody/EventNotes.h"

#include "platform/foundation/DataDetector.h"
#include "platform/foundation/Escaping.h"

using namespace Qt::StringLiterals;

namespace messagebody {

QString EventNotes::notesHtml(const QString& body, bool isHtml) {
    if (isHtml)
        return body;
    // Plain text: escaped, line breaks kept, links and phone numbers as anchors.
    QString html;
    qsizetype at = 0;
    if (body.size() <= kMaxDetectedNotesLength) {
        const quint64 types = quint64(fnd::TextCheckingResult::Type::Link) |
                              quint64(fnd::TextCheckingResult::Type::PhoneNumber);
        for (const auto& match : fnd::DataDetector::matchesInString(body, types)) {
            // `at` is the end of the text already written, so a match that starts before it is
            // skipped and no character is written twice: after a match over 5 to 12, one at 8 is
            // passed over.
            if (!match.range.isFound() || match.range.location < at)
                continue;
            html += fnd::htmlEscaped(body.mid(at, match.range.location - at));
            const QString text = body.mid(match.range.location, match.range.length);
            QString href;
            if (match.resultType == fnd::TextCheckingResult::Type::Link && match.url)
                href = match.url->absoluteString();
            else if (match.resultType == fnd::TextCheckingResult::Type::PhoneNumber)
                href = u"tel:"_s + QString(match.phoneNumber).remove(u' ');
            // The address and the text are both escaped; a match without an address stays as text.
            // A phone number "555 0100" gives the address "tel:5550100".
            html += href.isEmpty() ? fnd::htmlEscaped(text)
                                   : u"<a href=\""_s + fnd::htmlEscaped(href) + u"\">"_s +
                                         fnd::htmlEscaped(text) + u"</a>"_s;
            at = match.range.location + match.range.length;
        }
    }
    html += fnd::htmlEscaped(body.mid(at));
    // Done before the count, so that a CR LF pair is one break.
    html.replace(u"\r\n"_s, u"\n"_s);
    // Line breaks; past kFallbackBreaksPerBlock of them, in blocks of at most that many (as the
    // text fallback writes them, for the same reason).
    const int perBlock = HtmlSanitizer::kFallbackBreaksPerBlock;
    if (html.count(u'\n') < perBlock)
        return u"<div dir=\"auto\">"_s + html.replace(u'\n', u"<br>"_s) + u"</div>"_s;
    QString blocks = u"<div dir=\"auto\"><div>"_s;
    blocks.reserve(html.size() + html.size() / 4);
    int breaks = 0;
    for (const QChar c : std::as_const(html)) {
        if (c != u'\n') {
            blocks += c;
            continue;
        }
        blocks += u"<br>"_s;
        // With a limit of 3, four lines hold three breaks: the first three lines fill one block
        // and the fourth starts the next.
        if (++breaks % perBlock == 0)
            blocks += u"</div><div>"_s;
    }
    return blocks + u"</div></div>"_s;
}

} // namespace messagebody
