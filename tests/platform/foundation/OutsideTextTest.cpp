// Outside text as a label shows it: the table of names with bidirectional controls
// (tests/support/BidiCases.h), a name whose letters lie outside the basic plane, the result given
// again, and the same controls in file names (safeFileName drops what isBidirectionalControl names).
#include "platform/foundation/OutsideText.h"

#include "BidiCases.h"
#include "platform/foundation/SafeFileName.h"

#include <gtest/gtest.h>

namespace outside_text_test {

using namespace Qt::StringLiterals;

TEST(OutsideText, ControlsAreRemovedAndTheRestIsolated) {
    for (const auto& c : testsupport::bidiCases()) {
        SCOPED_TRACE(c.name);
        const QString shown = fnd::isolatedOutsideText(c.outside);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(fnd::isolatedOutsideText(shown), shown) << "the result comes back unchanged";
        EXPECT_EQ(fnd::withoutIsolates(shown), QString(c.shown).remove(QChar(0x2068)).remove(QChar(0x2069)));
        // The file name of the same text holds none of the controls either.
        const QString fileName = fnd::safeFileName(c.outside);
        EXPECT_TRUE(std::none_of(fileName.begin(), fileName.end(), [](QChar ch) {
            return fnd::isBidirectionalControl(ch.unicode()) || fnd::isInvisibleFiller(ch.unicode());
        })) << fileName.toStdString();
    }
    // The joiners that scripts and emoji need stay (a family of three, a Persian word).
    EXPECT_EQ(fnd::isolatedOutsideText(u"\U0001F468\u200D\U0001F469\u200D\U0001F467 photos.zip"_s),
              u"\U0001F468\u200D\U0001F469\u200D\U0001F467 photos.zip"_s);
    EXPECT_EQ(fnd::isolatedOutsideText(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s),
              testsupport::isolated(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s));
    // Letters beyond the basic plane are kept whole; an Arabic digit is right-to-left enough.
    EXPECT_EQ(fnd::isolatedOutsideText(u"\U0001F512 Private\u202E"_s),
              testsupport::isolated(u"\U0001F512 Private"_s));
    EXPECT_EQ(fnd::isolatedOutsideText(u"Room \u0664"_s), testsupport::isolated(u"Room \u0664"_s));
    EXPECT_EQ(fnd::isolatedOutsideText(QString()), QString());
}

} // namespace outside_text_test
