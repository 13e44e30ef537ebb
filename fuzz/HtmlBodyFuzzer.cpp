// Feeds arbitrary bytes (read as UTF-8) to the message body cleaner, in one go and in slices that
// stop after every few nodes, with and without removing editability. A finding: any crash, a
// sliced result that differs from the one-go result, or output that holds a tag that runs
// something or an event-handler attribute.
#include "CleanedHtmlChecks.h"
#include "FuzzSupport.h"
#include "messagebody/HtmlSanitizer.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool started = (fuzzsupport::startQuietly(), true);
    (void)started;
    if (size == 0)
        return 0;
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
    messagebody::SanitizerOptions options;
    options.removeContentEditable = (bytes[0] & 1) != 0;
    const auto whole = messagebody::HtmlSanitizer::sanitize(html, options);
    if (!whole)
        return 0;
    messagebody::HtmlSanitizer sliced(html, options);
    while (!sliced.advance(QDeadlineTimer(0)))
        ;
    if (sliced.error() || sliced.result().innerHtml != whole->innerHtml)
        __builtin_trap();
    // The style element's text is cleaned CSS: no markup, so the whole output is checked as markup.
    if (fuzzsupport::runsSomething(whole->innerHtml.toUtf8()))
        __builtin_trap();
    (void)messagebody::HtmlSanitizer::plainTextFallback(html).size();
    return 0;
}
