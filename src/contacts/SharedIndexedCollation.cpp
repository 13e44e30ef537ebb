#include "contacts/SharedIndexedCollation.h"

#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Locale.h"
#include "util/LocaleUtils.h"

#include <unicode/alphaindex.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

struct SharedIndexedCollation::Index {
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> immutable;
    // Bucket number -> section number.
    std::vector<int> sectionOfBucket;
};

namespace {
constexpr char16_t kStrokesCharacter = u'\u756B';

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}
QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

bool convertsWithoutLoss(const QString& text, fnd::StringEncoding encoding) {
    auto converter = fnd::CharsetConverter::create(encoding);
    return converter && converter->encode(text).ok();
}
bool isLatin1OrLatin2(const QString& text) {
    return convertsWithoutLoss(text, fnd::kISOLatin1StringEncoding) ||
           convertsWithoutLoss(text, fnd::kISOLatin2StringEncoding);
}
} // namespace

SharedIndexedCollation::SharedIndexedCollation(const QString& localeIdentifier)
    : index_(std::make_unique<Index>()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(localeIdentifier.toStdString(), status);
    status = U_ZERO_ERROR;
    icu::AlphabeticIndex index(locale, status);
    if (U_SUCCESS(status) && QString::fromLatin1(locale.getLanguage()) != u"en")
        index.addLabels(icu::Locale::getEnglish(), status);
    if (U_SUCCESS(status))
        index_->immutable.reset(index.buildImmutableIndex(status));
    if (U_FAILURE(status) || !index_->immutable) {
        index_->immutable.reset();
        titles_ << QStringLiteral("#");
        return;
    }
    const int32_t buckets = index_->immutable->getBucketCount();
    int overflowSection = -1;
    std::vector<int> pendingOther;
    for (int32_t i = 0; i < buckets; ++i) {
        const icu::AlphabeticIndex::Bucket* bucket = index_->immutable->getBucket(i);
        if (bucket && bucket->getLabelType() == U_ALPHAINDEX_NORMAL) {
            index_->sectionOfBucket.push_back(static_cast<int>(titles_.size()));
            titles_ << fromIcu(bucket->getLabel());
        } else {
            index_->sectionOfBucket.push_back(-1);
            pendingOther.push_back(i);
        }
    }
    overflowSection = static_cast<int>(titles_.size());
    titles_ << QStringLiteral("#");
    for (int bucket : pendingOther)
        index_->sectionOfBucket[static_cast<size_t>(bucket)] = overflowSection;
}

SharedIndexedCollation::~SharedIndexedCollation() = default;

SharedIndexedCollation& SharedIndexedCollation::sharedCollation() {
    static SharedIndexedCollation* shared = [] {
        const QStringList languages = fnd::Locale::preferredLanguages();
        return new SharedIndexedCollation(languages.isEmpty() ? QStringLiteral("en") : languages.first());
    }();
    return *shared;
}

int SharedIndexedCollation::sectionForString(const QString& text) const {
    if (titles_.isEmpty())
        return -1;
    if (!index_->immutable)
        return static_cast<int>(titles_.size()) - 1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t bucket = index_->immutable->getBucketIndex(toIcu(text), status);
    if (U_FAILURE(status) || bucket < 0 || static_cast<size_t>(bucket) >= index_->sectionOfBucket.size())
        return static_cast<int>(titles_.size()) - 1;
    return index_->sectionOfBucket[static_cast<size_t>(bucket)];
}

int SharedIndexedCollation::fallbackSection() const {
    if (titles_.isEmpty())
        return 0;
    return titles_.last() == u"#" ? static_cast<int>(titles_.size()) - 1 : 0;
}

int SharedIndexedCollation::sectionForObject(const QString& collationString,
                                             const std::function<QString()>& callback) const {
    const int n = static_cast<int>(titles_.size());
    const int fallback = fallbackSection();
    int e = sectionForString(collationString);
    if (e < 0)
        return fallback;
    const QString s = callback ? callback() : collationString;
    if (s.isEmpty())
        return fallback;
    const char16_t c = s.at(0).unicode();
    if (titles_.at(e).contains(QChar(c)))
        return e;
    QString t = titles_.at(e);
    if (LocaleUtils::isKorean() && c < 0x3000) {
        // Before the first section there is none to move to: the fallback.
        if (e == 0)
            return fallback;
        e -= 1;
        t = titles_.at(e);
    } else if (LocaleUtils::isDanish() && s.size() == 1 &&
               ((c >= u'A' && c <= u'Z') || c == 0x00C5 || c == 0x00C6 || c == 0x00D8) && s == s.toUpper()) {
        e = (e + 1) % n;
        t = titles_.at(e);
    } else if (LocaleUtils::isDanish() && s.toLower() == u"aa") {
        // An index without a 29th section has no place for it: the fallback.
        if (n <= 28)
            return fallback;
        e = 28;
        t = titles_.at(e);
    }
    if (t.isEmpty())
        return fallback;
    const char16_t w = t.at(0).unicode();
    if (w == u'Z' && !LocaleUtils::isSimplifiedChinese())
        return isLatin1OrLatin2(s) ? e : fallback;
    if (c >= 0x3000) {
        if ((c >= 0x3090 && c <= 0x3093) || (c >= 0x30F0 && c <= 0x30F3)) {
            if (LocaleUtils::isJapanese()) {
                const int wa = sectionForString(japaneseSpecialSectionText());
                return wa >= 0 ? wa : fallback;
            }
            return fallback;
        }
        if (c >= 0x3040 && c <= 0x31FE)
            return (w >= 0x3040 && w <= 0x31FE) ? e : fallback;
        const QString language = LocaleUtils::preferredLanguage().value_or(QString());
        return ((w >= 0x3131 && w <= 0x314E) || language.startsWith(u"zh-")) ? e : fallback;
    }
    if (c <= 0x024E || (c >= 0x0400 && c <= 0x052F) || (c >= 0x1C80 && c <= 0x1C8F) ||
        (c >= 0x1D2B && c <= 0x1D78) || (c >= 0x2DE0 && c <= 0x2DFF))
        return e;
    return isLatin1OrLatin2(s.left(1)) ? e : fallback;
}

namespace TraditionalChinese {

QString groupStringForTraditionalChinese(const QString& groupSortName) {
    if (groupSortName.isEmpty())
        return QString();
    if (!groupSortName.startsWith(u'\t'))
        return groupSortName.left(1);
    if (groupSortName.size() < 2)
        return QString();
    const QChar second = groupSortName.at(1);
    const bool alphabetic = second.unicode() < 0x80 ? std::isalpha(second.unicode()) != 0
                                                    : u_isUAlphabetic(second.unicode()) != 0;
    if (alphabetic)
        return QString(second);
    const qsizetype strokes = groupSortName.indexOf(QChar(kStrokesCharacter));
    if (strokes < 0)
        return QString(second);
    const qsizetype space = groupSortName.indexOf(u' ', strokes);
    if (space < 0)
        return QString(second);
    return groupSortName.mid(1, space - 1);
}

QString sectionTitleForTraditionalChinese(const QString& title) {
    const qsizetype strokes = title.indexOf(QChar(kStrokesCharacter));
    if (strokes <= 0)
        return title;
    // "12 畫" and ICU's "12畫" both give "12".
    return title.at(strokes - 1) == u' ' ? title.left(strokes - 1) : title.left(strokes);
}

bool sectionTitleCompareForTraditionalChinese(const QString& indexTitle, const QString& sectionName) {
    if (sectionName.startsWith(u'#') || (!sectionName.isEmpty() && sectionName.at(0).isLetter()))
        return indexTitle == sectionName;
    QString compact = sectionName;
    compact.remove(u' ');
    const qsizetype strokes = compact.indexOf(QChar(kStrokesCharacter));
    if (strokes < 0)
        return false;
    return indexTitle == compact.left(strokes);
}

} // namespace TraditionalChinese
