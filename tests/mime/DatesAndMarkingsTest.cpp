// Dates of message headers, and the classification markings.
#include "TestSupport.h"
#include "mime/EmailClassificationsManager.h"
#include "mime/RFC822Date.h"

#include <gtest/gtest.h>

namespace dates_and_markings_test {

using namespace Qt::StringLiterals;

TEST(RFC822Dates, CurrentAndObsoleteForms) {
    // An empty optional means that the text must be refused. 19:35:02 at -0400 is 23:35:02 in UTC,
    // so the local and the UTC spellings give the same 987809702; the form without seconds counts
    // them as zero and gives 987809700, two less.
    const std::pair<QString, std::optional<double>> cases[] = {
        {u"Fri, 20 Apr 2001 19:35:02 -0400"_s, 987809702},
        {u"20 Apr 2001 19:35:02 -0400"_s, 987809702},
        {u"Fri, 20 Apr 2001 19:35:02 EDT"_s, 987809702},
        {u"Fri, 20 Apr 01 19:35:02 EDT"_s, 987809702},
        {u"Fri, 20 Apr 2001 23:35 GMT"_s, 987809700},
        {u"Fri, 20 Apr 2001 23:35:02 UT"_s, 987809702},
        {u"Fri, 20 Apr 2001 23:35:02 Z"_s, 987809702},
        {u"Fri, 20 Apr 2001 23:35:02 A"_s, 987809702}, // military zones count as -0000
        {u"Fri, 26 Nov 2004 19:41:44 -0800 (PST)"_s, 1101526904},
        {u"  Fri ,  1 Jan 2021 00:00:00 +0000  "_s, 1609459200},
        {u"1 Jan 101 00:00:00 +0000"_s, 978307200}, // three-digit year: 1900 + 101
        {u"Fri, 20 Apr 2001"_s, std::nullopt},
        {u"yesterday"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        const auto date = RFC822Date::dateFromString(text);
        if (!seconds) {
            EXPECT_FALSE(date) << text.toStdString();
            continue;
        }
        ASSERT_TRUE(date) << text.toStdString();
        // Whole seconds of this size are exact in a double, so plain equality will do.
        EXPECT_EQ(date->timeIntervalSince1970(), *seconds) << text.toStdString();
    }
}

TEST(ClassificationMarkings, FromThePolicyOrBuiltIn) {
    // Three entries go in and two come out, in their order: the one with an empty name is skipped
    // and does not spoil the list.
    const auto fromPolicy = EmailClassificationsManager::classificationsFromPolicyValue(
        u"[{\"name\":\"Public\",\"header\":\"SEC=PUBLIC\"},{\"name\":\"\"},{\"name\":\"Secret\",\"header\":\"SEC=SECRET\"}]"_s);
    ASSERT_TRUE(fromPolicy);
    EXPECT_EQ(*fromPolicy,
              (QList<EmailClassification>{{u"Public"_s, u"SEC=PUBLIC"_s}, {u"Secret"_s, u"SEC=SECRET"_s}}));
    // No value and a value that is not a list give no result, whereas an empty list is a valid
    // result without markings. Callers can tell the two apart.
    EXPECT_FALSE(EmailClassificationsManager::classificationsFromPolicyValue(QString()));
    EXPECT_FALSE(EmailClassificationsManager::classificationsFromPolicyValue(u"{\"not\":\"a list\"}"_s));
    EXPECT_TRUE(EmailClassificationsManager::classificationsFromPolicyValue(u"[]"_s)->isEmpty());

    // Unmanaged: the built-in list, and markings off.
    auto& manager = EmailClassificationsManager::sharedInstance();
    // The instance is shared by the whole process, so it is put back to its unmanaged state before
    // being looked at.
    manager.reset();
    EXPECT_EQ(manager.emailClassifications(), EmailClassificationsManager::builtInClassifications());
    // The header is matched without regard to case; one that no entry has gives nothing.
    EXPECT_EQ(manager.classificationForHeader(u"sec=protected"_s)->name, u"PROTECTED"_s);
    EXPECT_FALSE(manager.classificationForHeader(u"SEC=NONE"_s));
    // The default and the organizer's minimum are both the first entry, so the order of the
    // built-in list matters.
    EXPECT_EQ(manager.defaultClassification(), manager.emailClassifications().first());
    EXPECT_EQ(manager.minimumClassificationForMeetingOrganizer(), manager.emailClassifications().first());
    EXPECT_FALSE(EmailClassificationsManager::isEmailClassificationEnabled());
}

} // namespace dates_and_markings_test
