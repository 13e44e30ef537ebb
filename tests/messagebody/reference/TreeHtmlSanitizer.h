// The message body cleaner as it was before it cleaned in one pass over the parser's events (see
// TreeHtmlSanitizer.cpp): for the tests that compare the two.
#pragma once

#include "messagebody/HtmlSanitizer.h"

namespace treecleaner {

class TreeHtmlSanitizer {
public:
    explicit TreeHtmlSanitizer(const QString& html, messagebody::SanitizerOptions options = {});
    ~TreeHtmlSanitizer();
    TreeHtmlSanitizer(const TreeHtmlSanitizer&) = delete;
    TreeHtmlSanitizer& operator=(const TreeHtmlSanitizer&) = delete;

    bool advance(const QDeadlineTimer& deadline);
    const std::optional<fnd::Error>& error() const;
    messagebody::SanitizedBody result() const;

    static std::optional<messagebody::SanitizedBody>
    sanitize(const QString& html, messagebody::SanitizerOptions options = {}, fnd::Error* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace treecleaner
