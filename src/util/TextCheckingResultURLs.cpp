/*
 * Gets the address of a mail link by position, dropping a fixed count of leading characters from
 * its text.
 */
#include "util/TextCheckingResultURLs.h"

namespace TextCheckingResultURLs {

std::optional<QString> emailAddressFromURL(const fnd::TextCheckingResult& result) {
    if (!result.url)
        return std::nullopt;
    constexpr qsizetype kMailtoLength = 7; // "mailto:"
    return result.url->absoluteString().mid(kMailtoLength);
}

} // namespace TextCheckingResultURLs
