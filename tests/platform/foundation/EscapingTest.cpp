/*
 * Checks the escaping of text for HTML and for script literals: the first against fixed expected
 * strings, the second by parsing the literal back as JSON and comparing it with the input.
 */
#include "platform/foundation/Escaping.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <gtest/gtest.h>

namespace escaping_test {

using namespace Qt::StringLiterals;

TEST(Escaping, HtmlEscapingCoversTextAndBothQuotes) {
    EXPECT_EQ(fnd::htmlEscaped(u"<img src=x onerror='a()'> & \"b\""_s),
              u"&lt;img src=x onerror=&#39;a()&#39;&gt; &amp; &quot;b&quot;"_s);
    EXPECT_EQ(fnd::htmlEscaped(u"plain \u00E9"_s), u"plain \u00E9"_s);
}

// Every literal is JSON that reads back as the text, and none can end a script element.
TEST(Escaping, ScriptLiteralsAreJsonThatReadsBackAsTheText) {
    // Covers the empty string, quotes and backslashes, control characters, the two Unicode line
    // separators, and a character that takes a surrogate pair in UTF-16.
    const QStringList texts{u""_s, u"a\"b\\c\nd</script><script>alert(1)</script>"_s,
                            u"tab\there\r\u0001\u001F"_s, u"line\u2028para\u2029end"_s,
                            u"\u00E9\u4E2D\U0001F600"_s};
    for (const QString& text : texts) {
        const QString literal = fnd::javaScriptStringLiteral(text);
        QJsonParseError error{};
        // The literal is a bare string, so it is wrapped in an array to form a document the parser
        // accepts.
        const QJsonDocument document =
            QJsonDocument::fromJson(u"["_s.append(literal).append(u']').toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << literal.toStdString();
        EXPECT_EQ(document.array().at(0).toString(), text) << literal.toStdString();
        EXPECT_FALSE(literal.contains(u'<')) << literal.toStdString();
        EXPECT_FALSE(literal.contains(QChar(0x2028)));
    }
}

} // namespace escaping_test
