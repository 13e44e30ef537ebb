// Feeds arbitrary bytes (read as UTF-8) to the path an event's or invitation's notes take to the page:
// the notes' HTML (the first byte's lowest bit: HTML notes, else plain text with its links and
// numbers made into anchors), the body cleaner as the notes' loader runs it (editability removed),
// and the text shown in its place when cleaning fails or takes too long. A finding: any crash,
// cleaned output that holds a tag that runs something or an event-handler attribute, a text whose
// markup is other than its line breaks and blocks, or one past the text's length bound.
#include "CleanedHtmlChecks.h"
#include "FuzzSupport.h"
#include "messagebody/EventNotes.h"
#include "messagebody/HtmlSanitizer.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>

namespace {

// The text's only markup: "<br>", "<div>" and "</div>".
bool onlyBreaksAndBlocks(const QString& text) {
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = QStringView(text).mid(at);
        if (!rest.startsWith(u"<br>") && !rest.startsWith(u"<div>") && !rest.startsWith(u"</div>"))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool started = (fuzzsupport::startQuietly(), true);
    (void)started;
    if (size == 0)
        return 0;
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
    const QString notes = messagebody::EventNotes::notesHtml(body, (bytes[0] & 1) != 0);
    messagebody::SanitizerOptions options;
    options.removeContentEditable = true;
    if (const auto cleaned = messagebody::HtmlSanitizer::sanitize(notes, options)) {
        if (fuzzsupport::runsSomething(cleaned->innerHtml.toUtf8()))
            __builtin_trap();
    }
    // Small bounds, so that the fuzzer reaches them.
    const qsizetype bound = 64 + (bytes[0] >> 1);
    const auto text =
        messagebody::HtmlSanitizer::textFallback(notes, QDeadlineTimer(QDeadlineTimer::Forever), bound);
    if (!onlyBreaksAndBlocks(text.html) || text.html.size() > bound)
        __builtin_trap();
    const auto whole = messagebody::HtmlSanitizer::textFallback(notes);
    if (!onlyBreaksAndBlocks(whole.html) ||
        whole.html.size() > messagebody::HtmlSanitizer::kMaxFallbackLength)
        __builtin_trap();
    return 0;
}
