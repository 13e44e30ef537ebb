// The alphabet index of a language (ICU's AlphabeticIndex: the letters under which contact lists group
// names, ending in "#" for names in no letter's section), with the corrections the contact lists need
// for names whose first character the section's title does not cover: other scripts, Japanese kana,
// Danish letters, Korean and Chinese.
//
// The shared instance follows the preferred language in force when it was made. Instances are
// read-only after construction and may be used from any thread.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

class SharedIndexedCollation {
public:
    // The index of `localeIdentifier` ("en", "de", "da", "ja", "ko", "zh-Hans", "zh-Hant", ...),
    // with the Latin letters added for languages of other scripts.
    explicit SharedIndexedCollation(const QString& localeIdentifier);
    ~SharedIndexedCollation();

    // The one instance for the first preferred language, made on first use.
    static SharedIndexedCollation& sharedCollation();

    const QStringList& sectionTitles() const { return titles_; }
    static QString japaneseSpecialSectionText() { return QStringLiteral("\u308F"); }

    // The index's own section for the text: the section whose letter the text sorts under; the "#"
    // section for texts before the first or after the last letter; -1 when there are no sections.
    int sectionForString(const QString& text) const;
    // The corrected section: the index's section of `collationString` stands when its title covers the
    // script of the first character of what `callback` returns; otherwise the fallback section ("#"
    // when the titles end with it, else the first).
    int sectionForObject(const QString& collationString, const std::function<QString()>& callback) const;
    int fallbackSection() const;

private:
    struct Index;
    std::unique_ptr<Index> index_;
    QStringList titles_;
};

// The stroke-count sections of the Traditional Chinese index ("12畫") as index titles and group keys.
namespace TraditionalChinese {

// The group key of a group sort name (a leading tab marks a name with a section letter).
QString groupStringForTraditionalChinese(const QString& groupSortName);
// "12 畫" gives "12"; other titles unchanged.
QString sectionTitleForTraditionalChinese(const QString& title);
// Whether the index title names the section.
bool sectionTitleCompareForTraditionalChinese(const QString& indexTitle, const QString& sectionName);

} // namespace TraditionalChinese
