// Outside texts that carry Unicode's bidirectional controls (U+202A to U+202E, U+2066 to U+2069),
// characters that show nothing or a blank (zero-width spaces, fillers), a right-to-left name and a
// plain one, each with what a label must show of it (fnd::isolatedOutsideText): the controls and
// the invisible characters gone and, where there was a control or a right-to-left letter, the text
// between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE. The screens' tests put each into their
// labels.
#pragma once

#include <QtCore/QString>
#include <vector>

namespace testsupport {

struct BidiCase {
    const char* name;
    QString outside;
    QString shown;
};

inline QString isolated(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

inline std::vector<BidiCase> bidiCases() {
    using namespace Qt::StringLiterals;
    return {
        // "Invoice" and then "fdp.exe" laid out right to left: the name reads "Invoiceexe.pdf".
        {"right-to-left override", u"Invoice\u202Efdp.exe"_s, isolated(u"Invoicefdp.exe"_s)},
        {"left-to-right override", u"\u202D\u05D0\u05D1\u05D2 Sales\u202C"_s,
         isolated(u"\u05D0\u05D1\u05D2 Sales"_s)},
        {"left-to-right embedding", u"Order \u202A#42\u202C paid"_s, isolated(u"Order #42 paid"_s)},
        {"right-to-left embedding, never popped", u"\u202BQuarterly figures"_s,
         isolated(u"Quarterly figures"_s)},
        {"pop directional formatting alone", u"Bob\u202C Builder"_s, isolated(u"Bob Builder"_s)},
        {"left-to-right isolate", u"Meeting \u2066room 4\u2069"_s, isolated(u"Meeting room 4"_s)},
        {"right-to-left isolate left open", u"Ann \u2067Archer"_s, isolated(u"Ann Archer"_s)},
        {"first strong isolate, pop without push", u"\u2068Cleo\u2069\u2069 Cook"_s,
         isolated(u"Cleo Cook"_s)},
        // Zero-width spaces and a word joiner hide where the name's parts meet; fillers push its end
        // out of the label.
        {"zero-width characters in a file name", u"photo\u200B.jpg\u200B.ex\u2060e"_s, u"photo.jpg.exe"_s},
        {"fillers in a file name", u"invoice.pdf\u3164\u3164\u2800\uFFA0\u115F.exe"_s, u"invoice.pdf.exe"_s},
        {"Hebrew name", u"\u05D3\u05E0\u05D4 \u05DB\u05D4\u05DF"_s,
         isolated(u"\u05D3\u05E0\u05D4 \u05DB\u05D4\u05DF"_s)},
        {"plain name", u"Dan Driver"_s, u"Dan Driver"_s},
    };
}

} // namespace testsupport
