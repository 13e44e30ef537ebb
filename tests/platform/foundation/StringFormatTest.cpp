#include "platform/foundation/StringFormat.h"

#include <gtest/gtest.h>

namespace string_format_test {

using namespace fnd;

TEST(StringFormat, ConversionsTheSystemsFormatStringsUse) {
    const QString title = QStringLiteral("Alert");
    const QString message = QStringLiteral("Server unreachable");
    EXPECT_EQ(format(u"%@: %@", title, message), QStringLiteral("Alert: Server unreachable"));
    EXPECT_EQ(format(u"Parser - expected %d, read %ld", 5, 7L),
              QStringLiteral("Parser - expected 5, read 7"));
    EXPECT_EQ(format(u"%s%@_%@.csv", "TvnLog_", QStringLiteral("App"), QStringLiteral("2026")),
              QStringLiteral("TvnLog_App_2026.csv"));
    EXPECT_EQ(format(u"%lu bytes, %llu, %u", 10UL, 20ULL, 30U), QStringLiteral("10 bytes, 20, 30"));
    EXPECT_EQ(format(u"%x %X %02x %#x", 255, 255, 10, 16), QStringLiteral("ff FF 0a 0x10"));
    EXPECT_EQ(format(u"%.2f %5.1f %-5d| %05d", 3.14159, 2.25, 42, 42),
              QStringLiteral("3.14   2.2 42   | 00042"));
    EXPECT_EQ(format(u"100%% done"), QStringLiteral("100% done"));
    EXPECT_EQ(format(u"%c%C", 'A', 0x00e9), QStringLiteral("A\u00e9"));
}

TEST(StringFormat, ObjectsAndMissingArguments) {
    EXPECT_EQ(format(u"%@", 0.5), QStringLiteral("0.5"));
    EXPECT_EQ(format(u"%@ %@", true, 12), QStringLiteral("1 12"));
    EXPECT_EQ(format(u"%@", QVariant()), QStringLiteral("(null)"));
    EXPECT_EQ(format(u"%@", std::optional<int>()), QStringLiteral("(null)"));
    EXPECT_EQ(format(u"%@", std::optional<int>(3)), QStringLiteral("3"));
    EXPECT_EQ(format(u"%@", QVariant(QVariantList{1, QStringLiteral("a")})), QStringLiteral("(1, a)"));
    EXPECT_EQ(format(u"%@", Date::fromMSecsSinceEpoch(0)), QStringLiteral("1970-01-01 00:00:00 +0000"));
    const Error error(QStringLiteral("com.example"), 4);
    EXPECT_TRUE(format(u"%@", error).startsWith(QStringLiteral("Error Domain=com.example Code=4")));
    // More directives than arguments: never reads past the list.
    EXPECT_EQ(format(u"%@ %d %s", QStringLiteral("x")), QStringLiteral("x 0 (null)"));
    const char* nullText = nullptr;
    EXPECT_EQ(format(u"[%s]", nullText), QStringLiteral("[(null)]"));
}

TEST(StringFormat, PositionalWidthPrecisionAndOddDirectives) {
    EXPECT_EQ(format(u"%2$@ %1$@", QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("b a"));
    EXPECT_EQ(
        format(u"[%5@][%-5@][%.2@]", QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("abcdef")),
        QStringLiteral("[   ab][ab   ][ab]"));
    EXPECT_EQ(format(u"[%*d]", 4, 7), QStringLiteral("[   7]"));
    EXPECT_EQ(format(u"%k and %"), QStringLiteral("%k and %"));
    // A huge width is bounded rather than allocating without limit.
    EXPECT_LE(format(u"%999999999d", 1).size(), 100001);
}

} // namespace string_format_test
