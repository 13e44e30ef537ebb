// Finds the dial-in numbers of an invitation text, their extensions and the meeting's access code,
// and groups the numbers by country: the device's own country first, numbers without a recognised
// country code in a group of their own ("other"). Each number becomes a GenericPhoneNumber whose
// "tel://" URL carries comma pauses and the access code, so that one tap dials in and enters it.
//
// Country groups are ISO 3166 region codes (the empty text for the few calling codes that name no
// one region) taken from the calling code after "+"; North American numbers are split by area code
// (Canada and the Caribbean; any other area code is "US"). The access code comes from the first
// line of a fixed table of wordings ("Access Code:", "Meeting ID:", "PLN:", "Passcode:" ...) that
// matches; the numbers that are the code itself, numbers holding "*" and the excluded number are
// not listed.
//
// Searches are bounded (the searched text and the numbers looked at are capped, each search has the
// expression's time and memory limits). The compiled patterns are shared between threads under a lock; a
// parser itself is used by one thread at a time.
#pragma once

#include "platform/foundation/Locale.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Url.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GenericPhoneNumber {
public:
    // The label: the number without white space and "(0)", reduced to digits, ",", "+", "*" and "#".
    // The URL dials the label and then the prompt sequence, or the label alone when the extension
    // already carries an access code.
    GenericPhoneNumber(const QString& phoneNumber, const QString& promptSequence, const QString& extension);

    QString label;
    // "tel://" and the dial string.
    QString url;
    // The extension written with the number, or null.
    QString extension;

    // The URL with the extension appended when it is not in it yet (directly when it holds a ",",
    // else after ",,,"); nothing when that is no valid URL.
    std::optional<fnd::Url> dialUrl() const;
    static std::optional<fnd::Url> dialUrlWithPhoneNumber(const QString& urlString, const QString& extension);
    // Whether the text holds an access code as an extension writes it (",+" six or more digits "#").
    static bool matchLikelyAccessCodeForText(const QString& text);
};

class GenericPhoneNumberParser {
public:
    static constexpr qsizetype kMaximumSearchLength = 256 * 1024;
    // The numbers looked at in one text (an invitation lists a few dozen).
    static constexpr qsizetype kMaximumCandidates = 500;

    struct AccessCodePattern {
        QString detect;
        QString format;
    };

    // A parser that parsed `text`, or null when it found no number.
    static std::unique_ptr<GenericPhoneNumberParser> parseTextBody(const QString& text);
    void parseMeetingText(const QString& text);

    // The access-code table, the separator filled in for the current locale.
    static std::vector<AccessCodePattern> accessCodeAndPattern();
    // The prompt sequence of one table line (null when it does not match); sets conferenceCode.
    QString promptSequenceForMeetingText(const QString& text, const AccessCodePattern& entry);
    // The digits of the line's group 1, or null.
    static QString conferenceCodeFromMeetingText(const QString& text, const QString& detectPattern);
    void addPhoneNumber(const QString& phonePart, const QString& extensionPart);

    // The group keys in display order.
    const QStringList& localeOrderArray() const { return localeOrder_; }
    // Key to the country's name in the current locale ("" for keys that are no region code).
    QHash<QString, QString> localeLabels() const;
    static QString convertKeyToLabel(const QString& key);
    // Each group (key, label, stop), then, when there are numbers without a country, a last call with
    // a null key and the label "Other" (the empty label when no group exists); that last call is made
    // even after a stop.
    void enumeratePhoneNumberLocalesUsingBlock(
        const std::function<void(const QString& key, const QString& label, bool& stop)>& block) const;
    // The numbers of the group (of the "other" list for a null key), in order.
    void enumeratePhoneNumbersInLocale(
        const QString& key, const std::function<void(const GenericPhoneNumber&, bool& stop)>& block) const;
    std::size_t phoneNumberCount() const;
    // The one number when there is exactly one.
    std::optional<GenericPhoneNumber> singlePhoneNumber() const;
    // The URL with the prompt sequence appended when there is one.
    std::optional<fnd::Url> attachePromptToURL(const fnd::Url& url) const;

    QString conferenceCode;
    QString promptSequence;
    // Digits of a number never to be listed.
    void setExcludeNumber(const QString& number);
    const QString& excludeNumber() const { return excludeNumber_; }

    // The patterns (for a locale: whether "/" separates digits there).
    static QString separatorPatternString(const fnd::Locale& locale);
    static QString extensionPatternString();
    static QString phoneNumberPatternStringForLocale(const fnd::Locale& locale);
    static std::optional<fnd::RegularExpression> phoneNumberRegExForLocale(const fnd::Locale& locale);
    static std::optional<fnd::RegularExpression> fullPhoneNumberRegExForLocale(const fnd::Locale& locale);
    static const fnd::RegularExpression& extensionNumberRegEx();
    static const fnd::RegularExpression& accessCodeMatchRegEx();
    static const fnd::RegularExpression& countryCodeRegEx();
    // Calling code to group key ("North America" for 1); area code to group key.
    static const QHash<QString, QString>& codeMapping();
    static const QHash<QString, QString>& northAmericaMapping();
    // Whether a number found at `range` of `text` stands apart from its neighbours.
    static bool validatePhoneNumberInRange(const QString& text, fnd::Range range);

private:
    std::vector<GenericPhoneNumber>& localeArrayWithKey(const QString& key);

    QHash<QString, std::vector<GenericPhoneNumber>> localePhoneNumbers_;
    QStringList localeOrder_;
    std::vector<GenericPhoneNumber> otherPhoneNumbers_;
    QString excludeNumber_;
};
