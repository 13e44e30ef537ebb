// The base of the join-link parsers: each finds in an invitation text (an event's notes, subject and
// location) how to join an online meeting and gives the URL to open. `parse<T>` runs one parser over
// one text and hands it out when it found something.
//
// Every pattern runs through the bounded ICU expression (fnd::RegularExpression, limits on time and
// backtracking memory, case-insensitive) over at most kMaximumSearchLength UTF-16 units of the text:
// join information lies in the first part of an invitation, and a hostile text of any size finishes.
// Links are taken only when their host, as the URL parser reads it, is the configured domain or
// within it; a lookalike host ("domain.example.evil.test", "domainXexample") is passed over.
#pragma once

#include <QtCore/QString>
#include <memory>
#include <optional>

class MeetingUrlParser {
public:
    static constexpr qsizetype kMaximumSearchLength = 256 * 1024;
    // How far a link's start is looked for before the part a pattern found.
    static constexpr qsizetype kMaximumLinkLength = 2048;

    virtual ~MeetingUrlParser() = default;

    // Looks for what this parser finds; the base finds nothing.
    virtual void parseMeetingHtmlBody(const QString& text) { (void)text; }
    // The URL to open, or null when nothing was found.
    virtual QString joinUrlString() const { return {}; }
    // The meeting id, for the parsers that find one; nothing otherwise.
    virtual std::optional<QString> meetingId() const { return std::nullopt; }

    // A new T that parsed `text`, or null when it found nothing.
    template <typename T> static std::unique_ptr<T> parse(const QString& text) {
        auto parser = std::make_unique<T>();
        parser->parseMeetingHtmlBody(text);
        if (parser->joinUrlString().isNull())
            return nullptr;
        return parser;
    }

    // The part of `text` that is searched.
    static QString searchedText(const QString& text) { return text.left(kMaximumSearchLength); }
    // Whether `host` is `domain` or a name within it (compared without case); false for an empty
    // domain.
    static bool hostIsWithinDomain(const QString& host, const QString& domain);

    // Links are found from a part they must hold (the parts are found in linear time): the link's
    // start is the last "https://" (or "http://" when allowed) before `at` within the run of
    // characters that are neither white space nor in `stops`, at most kMaximumLinkLength back and
    // not before `notBefore`; kNotFound without one. Callers walking the parts from left to right
    // pass the previous part's position: a link starting before it was judged with that part. Its
    // end is where that run ends after `from`.
    static qsizetype linkStartBefore(const QString& text, qsizetype at, QStringView stops, bool allowHttp,
                                     qsizetype notBefore = 0);
    static qsizetype linkEndFrom(const QString& text, qsizetype from, QStringView stops);
};
