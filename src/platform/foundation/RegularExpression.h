// Regular expressions in ICU syntax over QString.
//
// Positions and lengths count UTF-16 code units. A `RegularExpression` is an immutable compiled
// pattern: copies share it, and any number of threads may match with one expression at the same time
// (each call uses its own matcher).
//
// Matching is bounded: each search runs under a step limit (kMatchTimeLimit) and a backtracking
// memory limit (kMatchStackLimit), so a catastrophic pattern such as "(a+)+b" ends with an error
// instead of hanging. A call that fails that way reports the error through its `Error*` argument and
// answers as if nothing matched (the text is returned unchanged by the replacing call).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Range.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace fnd {

struct RegularExpressionOptions {
    bool caseInsensitive = false;
    // White space in the pattern is ignored and "#" starts a comment that runs to the line's end.
    bool allowCommentsAndWhitespace = false;
    // The whole pattern is literal text.
    bool ignoreMetacharacters = false;
    // "." also matches line terminators.
    bool dotMatchesLineSeparators = false;
    // "^" and "$" also match at the start and end of each line.
    bool anchorsMatchLines = false;
};

class RegularExpression {
public:
    using Options = RegularExpressionOptions;

    // One match: ranges[0] is the whole match, ranges[n] capture group n ({kNotFound, 0} when the
    // group took no part in the match). There is always one range per group of the pattern, plus one.
    struct Match {
        QList<Range> ranges;

        Range range() const { return rangeAt(0); }
        // {kNotFound, 0} for a group the pattern does not have.
        Range rangeAt(qsizetype group) const { return ranges.value(group, Range::notFound()); }
        qsizetype numberOfRanges() const { return ranges.size(); }
    };

    // Creating from an invalid pattern fails with kCocoaErrorDomain / kInvalidPatternError, the
    // pattern under the user-info key "NSInvalidValue" and ICU's reason and offset in the description.
    static constexpr qint64 kInvalidPatternError = 2048;
    // Matching failures: domain kErrorDomain with one of these codes.
    static constexpr auto kErrorDomain = u"RegularExpressionErrorDomain";
    static constexpr qint64 kTimeLimitExceededError = 1;
    static constexpr qint64 kStackLimitExceededError = 2;
    static constexpr qint64 kMatchingFailedError = 3; // any other ICU failure (such as memory)

    // Per search: ICU's match-time units (batches of engine steps; this limit is one to two seconds
    // of matching on current machines), and bytes of backtracking memory.
    static constexpr int kMatchTimeLimit = 5000;
    static constexpr int kMatchStackLimit = 8 * 1024 * 1024;

    // The range meaning "the whole text". Ranges reaching outside the text are clamped to it.
    static constexpr Range kWholeText{0, kNotFound};

    static Result<RegularExpression> create(const QString& pattern, Options options = {});

    // `text` with every character that has a meaning in a pattern escaped, so that the result, used as
    // a pattern (also with allowCommentsAndWhitespace), matches exactly `text`.
    static QString escapedPattern(const QString& text);

    const QString& pattern() const { return pattern_; }
    Options options() const { return options_; }
    int numberOfCaptureGroups() const { return groupCount_; }

    // The first match inside `range`, or nothing. "^" and "$" match at the range's edges and
    // look-ahead does not see past its end (ICU's look-behind does see the text before it).
    std::optional<Match> firstMatch(const QString& text, Range range = kWholeText,
                                    Error* error = nullptr) const;
    // Every non-overlapping match inside `range`, from left to right.
    QList<Match> matches(const QString& text, Range range = kWholeText, Error* error = nullptr) const;
    qsizetype numberOfMatches(const QString& text, Range range = kWholeText, Error* error = nullptr) const;

    // `text` with every match replaced by `replacementTemplate`, in which "$n" stands for the text of
    // capture group n (empty when the group took no part or does not exist; after the first digit,
    // further digits are taken only while they name an existing group, so with 2 groups "$12" is
    // group 1 followed by "2") and a backslash makes the next character literal ("\$", "\\"). A "$"
    // not followed by a digit is literal.
    QString stringByReplacingMatches(const QString& text, const QString& replacementTemplate,
                                     Error* error = nullptr) const;

private:
    RegularExpression() = default;

    template <typename OnMatch>
    bool forEachMatch(const QString& text, Range range, Error* error, OnMatch&& onMatch) const;
    QString expandTemplate(const QString& text, const Match& match, const QString& replacementTemplate) const;

    std::shared_ptr<const icu::RegexPattern> compiled_;
    QString pattern_;
    Options options_;
    int groupCount_ = 0;
};

} // namespace fnd
