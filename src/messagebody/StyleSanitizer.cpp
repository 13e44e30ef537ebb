/*
 * Cleans CSS in two passes: plainCss removes comments and escapes, then the text is split into
 * rules and declarations, and the output is rebuilt from the pieces that pass the checks. The
 * order matters, since the scanners for strings, brackets and braces look for bare quotes and know
 * nothing of backslashes. Style sheets go through styleSheetOfPlainText, which calls itself for
 * groups and shares declarationsOfPlainText with style attributes. A length limit and one
 * Checkpoints object travel down with a sheet, so the caller can end the work early. The address
 * checks near the end serve the url() test and can also be called on their own.
 */
#include "messagebody/StyleSanitizer.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace messagebody {

namespace {

// Groups nested deeper than this are dropped.
constexpr int kMaxGroupDepth = 4;
// How often a style sheet's cleaning calls its checkpoint: after so many characters made plain, and
// after so many rules.
constexpr qsizetype kCharactersPerCheckpoint = 16 * 1024;
constexpr int kRulesPerCheckpoint = 16;
// No bound on a rule's declarations (the sheet's bound applies to the whole rule).
constexpr qsizetype kWhole = std::numeric_limits<qsizetype>::max() / 4;

// A checkpoint, counted: whether the cleaning goes on.
class Checkpoints {
public:
    explicit Checkpoints(const StyleCheckpoint& checkpoint)
        : checkpoint_(checkpoint) {}
    bool goOn() {
        // A stop is final: the callback is not asked again, so a later true cannot revive a
        // cleaning that has already skipped text.
        if (stopped_)
            return false;
        // An empty callback counts as consent, which is what the default argument of
        // sanitizeStyleSheet relies on.
        if (checkpoint_ && !checkpoint_())
            stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    // Held by reference, so the callback must outlive this object.
    const StyleCheckpoint& checkpoint_;
    bool stopped_ = false;
};

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Comments removed, escapes decoded, the backslashes that decoding leaves (an escaped backslash)
// and NUL characters dropped. Stopped checkpoints end it where it is.
QString plainCss(QStringView in, Checkpoints* checkpoints = nullptr) {
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    qsizetype nextCheckpoint = kCharactersPerCheckpoint;
    for (qsizetype i = 0; i < n;) {
        if (checkpoints && i >= nextCheckpoint) {
            // Counted from the current position, not in fixed multiples, because a long comment
            // can carry i far past the mark in one step.
            nextCheckpoint = i + kCharactersPerCheckpoint;
            if (!checkpoints->goOn())
                break;
        }
        const QChar c = in[i];
        if (c == u'/' && i + 1 < n && in[i + 1] == u'*') {
            // A comment that is never closed swallows the rest of the text.
            const qsizetype end = in.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
            out += u' ';
            continue;
        }
        if (c == u'\\') {
            // A lone backslash at the very end has nothing to escape and is dropped.
            if (i + 1 >= n) {
                ++i;
                continue;
            }
            if (isHexDigit(in[i + 1])) {
                qsizetype j = i + 1;
                char32_t code = 0;
                // At most six hex digits belong to an escape, at i + 1 to i + 6. For "\65 x" the
                // loop reads 6 and 5, giving 0x65, the letter "e".
                while (j < n && j < i + 7 && isHexDigit(in[j])) {
                    const char16_t d = in[j].toLower().unicode();
                    code = code * 16 + char32_t(d <= u'9' ? d - u'0' : d - u'a' + 10);
                    ++j;
                }
                // One blank after the digits belongs to the escape and goes with it, so "\65 x"
                // becomes "ex".
                if (j < n && in[j].isSpace())
                    ++j;
                // Zero, surrogates and values past the Unicode range cannot stand as characters
                // and become U+FFFD.
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    code = 0xFFFD;
                // "\5c" is itself a backslash. Dropping it keeps the output free of backslashes,
                // as endOfString and the scanners built on it require.
                if (code != u'\\')
                    out += QString::fromUcs4(&code, 1);
                i = j;
                continue;
            }
            // A backslash before a line feed joins the two lines, so both characters go. Before
            // any other character that is not a hex digit, only the backslash goes.
            if (in[i + 1] != u'\\' && in[i + 1] != u'\n' && in[i + 1] != u'\0')
                out += in[i + 1];
            i += 2;
            continue;
        }
        if (c != u'\0')
            out += c;
        ++i;
    }
    return out;
}

// The end of a string that starts at `start` (the quote), just past the closing quote.
qsizetype endOfString(QStringView text, qsizetype start) {
    const QChar quote = text[start];
    // No check for an escaped quote is needed, because the text has been through plainCss. A
    // string that is never closed runs to the end of the text.
    const qsizetype end = text.indexOf(quote, start + 1);
    return end < 0 ? text.size() : end + 1;
}

// The first of `stops` at the top level (outside strings and brackets) from `from`; the size when
// there is none.
qsizetype findTopLevel(QStringView text, qsizetype from, QStringView stops) {
    int depth = 0;
    for (qsizetype i = from; i < text.size();) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            i = endOfString(text, i);
            continue;
        }
        // Brackets are handled before the stops, so a closing bracket counts as a stop only at
        // depth 0. That is how urlsAllowed finds the end of "url(" by starting just past its
        // opening bracket. A stray closing bracket leaves the depth at 0.
        if (c == u'(' || c == u'[')
            ++depth;
        else if ((c == u')' || c == u']') && depth > 0)
            --depth;
        else if (depth == 0 && stops.contains(c))
            return i;
        ++i;
    }
    return text.size();
}

// The position of the brace that closes the block opened at `open`; the size when it is not closed.
qsizetype matchingBrace(QStringView text, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < text.size();) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            i = endOfString(text, i);
            continue;
        }
        // The scan starts on the opening brace itself, so the depth is 1 after the first step and
        // returns to 0 at the matching brace.
        if (c == u'{')
            ++depth;
        else if (c == u'}' && --depth == 0)
            return i;
        ++i;
    }
    return text.size();
}

// The size test keeps a single quote character from counting as both the opening and the closing
// one. Blanks are trimmed outside and inside the quotes.
QString unquoted(QStringView text) {
    QStringView t = text.trimmed();
    if (t.size() >= 2 && (t.front() == u'"' || t.front() == u'\'') && t.back() == t.front())
        t = t.mid(1, t.size() - 2);
    return t.trimmed().toString();
}

// Every url() of a value names an allowed resource.
bool urlsAllowed(const QString& value) {
    const QString lower = value.toLower();
    for (qsizetype at = lower.indexOf(u"url("); at >= 0; at = lower.indexOf(u"url(", at + 4)) {
        // The scan starts after the four characters of "url(". For "url(x)" found at 0 it stops at
        // 5, and the address is the one character from 4. A url() without its closing bracket
        // makes the whole value fail.
        const qsizetype close = findTopLevel(QStringView(value), at + 4, u")");
        if (close >= value.size())
            return false;
        if (!isAllowedResourceUrl(unquoted(QStringView(value).mid(at + 4, close - at - 4))))
            return false;
    }
    return true;
}

// Expects the name trimmed and in lower case, as sanitizedDeclaration passes it. The pattern
// allows one leading hyphen, so vendor names pass but custom properties such as "--x" do not.
bool propertyAllowed(const QString& property) {
    static const QRegularExpression name(u"^-?[a-z_][a-z0-9_-]*$"_s);
    static const QSet<QString> denied = {u"behavior"_s, u"-moz-binding"_s, u"-ms-behavior"_s,
                                         u"-webkit-binding"_s};
    return name.match(property).hasMatch() && !denied.contains(property);
}

// Also used for the text after an at-rule's name, with that name as the property. The checks run
// on a copy in lower case without blanks, so "Expression (" is seen as "expression(". Braces are
// refused because a value holding one could close its block or open another in the output.
bool valueAllowed(const QString& property, const QString& value) {
    static const QRegularExpression blanks(u"\\s+"_s);
    QString compact = value.toLower();
    compact.remove(blanks);
    static const QStringList deniedParts = {u"expression("_s, u"javascript:"_s, u"vbscript:"_s,
                                            u"@import"_s,     u"{"_s,           u"}"_s};
    for (const auto& part : deniedParts) {
        if (compact.contains(part))
            return false;
    }
    // Functions other than url() that fetch what they name.
    static const QRegularExpression fetching(
        u"(^|[^a-z0-9_-])(-webkit-)?(image|image-set|src|cross-fade|element)\\("_s);
    if (fetching.match(compact).hasMatch())
        return false;
    if (property == u"position" && (compact.contains(u"fixed") || compact.contains(u"sticky")))
        return false;
    return urlsAllowed(value);
}

// One declaration, cleaned; empty when it is dropped.
QString sanitizedDeclaration(QStringView declaration) {
    // The first colon divides name and value, so the colon in "background: url(https:...)" stays
    // in the value. A missing colon (-1) and an empty name (0) are both refused.
    const qsizetype colon = declaration.indexOf(u':');
    if (colon <= 0)
        return {};
    const QString property = declaration.left(colon).trimmed().toString().toLower();
    const QString value = declaration.mid(colon + 1).trimmed().toString();
    if (value.isEmpty() || !propertyAllowed(property) || !valueAllowed(property, value))
        return {};
    return property + u": "_s + value;
}

// The blank after "3c" ends the escape. Without it "<a" would become "\3ca", which reads as a
// different character. This must run after the checks, since it puts a backslash back into text
// that was made free of them.
QString withoutAngleBrackets(QString text) {
    return text.replace(u'<', u"\\3c "_s);
}

// The kept declarations, "<" escaped, joined; those that would take the text past `most` characters
// are dropped (with every one after them).
QString declarationsOfPlainText(QStringView plain, qsizetype most) {
    QString kept;
    for (qsizetype start = 0; start < plain.size();) {
        const qsizetype end = findTopLevel(plain, start, u";");
        const QString declaration = withoutAngleBrackets(sanitizedDeclaration(plain.mid(start, end - start)));
        // Steps over the semicolon. When there was none, start lands past the size and the loop
        // ends.
        start = end + 1;
        if (declaration.isEmpty())
            continue;
        // The two characters of the separator are counted for the first declaration too, so
        // "color: red", ten characters long, needs a limit of at least 12.
        if (kept.size() + 2 + declaration.size() > most)
            break;
        if (!kept.isEmpty())
            kept += u"; "_s;
        kept += declaration;
    }
    return kept;
}

bool selectorAppliesToBody(QStringView selectors) {
    for (const auto& selector : selectors.split(u',')) {
        // The last compound selector: what follows the last blank or combinator.
        const QStringView trimmed = selector.trimmed();
        // Walks back from the end to the last blank or combinator: "div>body.x" leaves "body.x",
        // and "body p" leaves "p", which does not style the body.
        qsizetype start = trimmed.size();
        while (start > 0 && !trimmed[start - 1].isSpace() &&
               !QStringView(u">+~").contains(trimmed[start - 1]))
            --start;
        const QString compound = trimmed.mid(start).toString().toLower();
        // After "body" the compound must end or go on with a class, id, pseudo-class or attribute,
        // so "bodyguard" does not count. The size test comes first and guarantees that compound[4]
        // exists.
        if (compound.startsWith(u"body"_s) && (compound.size() == 4 || u".#:["_s.contains(compound[4])))
            return true;
    }
    return false;
}

// Single words are not compared with a list of colour names: one that is not in notColours is
// taken as a colour. That set therefore has to hold the other keywords of the background
// shorthand, or "no-repeat" and the like could be reported. The token keeps its own case.
QString colourOrEmpty(const QString& token) {
    static const QRegularExpression colour(
        u"^(#[0-9a-f]{3,8}|(rgb|rgba|hsl|hsla)\\([0-9.,%\\s/+-]*\\)|[a-z]+)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QSet<QString> notColours = {
        u"none"_s,   u"transparent"_s, u"inherit"_s,    u"initial"_s,     u"unset"_s,       u"revert"_s,
        u"repeat"_s, u"repeat-x"_s,    u"repeat-y"_s,   u"no-repeat"_s,   u"space"_s,       u"round"_s,
        u"scroll"_s, u"fixed"_s,       u"local"_s,      u"left"_s,        u"right"_s,       u"top"_s,
        u"bottom"_s, u"center"_s,      u"border-box"_s, u"padding-box"_s, u"content-box"_s, u"text"_s,
        u"auto"_s,   u"cover"_s,       u"contain"_s};
    const QString trimmed = token.trimmed();
    if (!colour.match(trimmed).hasMatch() || notColours.contains(trimmed.toLower()))
        return {};
    return trimmed;
}

// The rules of a sheet made plain, cleaned ("<" escaped), while they fit in `most` characters: the
// rule that would not, and every rule after it, are dropped (`full` tells the caller).
SanitizedStyleSheet styleSheetOfPlainText(QStringView plain, int depth, qsizetype most,
                                          Checkpoints& checkpoints, bool& full) {
    SanitizedStyleSheet result;
    QString& out = result.text;
    const qsizetype n = plain.size();
    int rules = 0;
    // Appends a rule's text when it fits.
    const auto append = [&](const QString& piece) {
        if (out.size() + piece.size() > most) {
            full = true;
            return false;
        }
        out += piece;
        return true;
    };
    for (qsizetype pos = 0; pos < n && !full;) {
        const QChar c = plain[pos];
        // Stray semicolons and closing braces between rules are skipped, so they do not become
        // part of the next selector.
        if (c.isSpace() || c == u';' || c == u'}') {
            ++pos;
            continue;
        }
        // Each nesting level counts its own rules. Leaving the loop here returns a partial text,
        // which sanitizeStyleSheet throws away.
        if (++rules % kRulesPerCheckpoint == 0 && !checkpoints.goOn())
            break;
        // What comes first decides the form: "{" opens a block, while ";" or the end of the text
        // makes a statement without one, such as "@import". Semicolons inside quotes or brackets,
        // as in a data: address, do not end the prelude.
        const qsizetype stop = findTopLevel(plain, pos, u"{;");
        const QStringView prelude = plain.mid(pos, stop - pos).trimmed();
        const bool hasBlock = stop < n && plain[stop] == u'{';
        const qsizetype close = hasBlock ? matchingBrace(plain, stop) : stop;
        const QStringView block = hasBlock ? plain.mid(stop + 1, close - stop - 1) : QStringView();
        pos = close + 1;
        const qsizetype room = most - out.size();
        if (prelude.startsWith(u'@')) {
            static const QRegularExpression atName(u"^@([a-zA-Z-]+)"_s);
            const auto nameMatch = atName.match(prelude);
            const QString name = nameMatch.captured(1).toLower();
            const QStringView rest = prelude.mid(nameMatch.capturedLength()).trimmed();
            if (!hasBlock && name == u"import") {
                // Only the address survives; a media condition after it is lost. For "url(" the
                // address runs to the matching bracket, otherwise to the first blank outside the
                // quotes.
                QString target = rest.toString();
                if (target.startsWith(u"url("_s, Qt::CaseInsensitive))
                    target = target.mid(4, findTopLevel(target, 4, u")") - 4);
                else
                    target = target.left(findTopLevel(target, 0, u" \t\n"));
                target = unquoted(target);
                // The address is written between quotes inside url(), so one holding a double
                // quote or a closing bracket is refused, as it could end the reference early.
                // Relative addresses are dropped as well.
                if ((target.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
                     target.startsWith(u"https://"_s, Qt::CaseInsensitive)) &&
                    !target.contains(u'"') && !target.contains(u')'))
                    append(withoutAngleBrackets(u"@import url(\""_s + target + u"\");\n"_s));
            } else if (hasBlock && (name == u"media" || name == u"supports") && depth < kMaxGroupDepth &&
                       valueAllowed(name, rest.toString())) {
                const QString head = withoutAngleBrackets(u'@' + name + u' ' + rest.toString() + u" {\n"_s);
                bool innerFull = false;
                const QString inner =
                    styleSheetOfPlainText(block, depth + 1, room - head.size() - 2, checkpoints, innerFull)
                        .text;
                if (!inner.isEmpty())
                    append(head + inner + u"}\n"_s);
                // A group that ran out of room keeps the rules that fitted, but ends the outer
                // sheet too, so no later rule slips in after a dropped one.
                full = full || innerFull;
            } else if (hasBlock && (name == u"font-face" || name == u"page") &&
                       valueAllowed(name, rest.toString())) {
                const QString head = withoutAngleBrackets(u'@' + name + u' ' + rest.toString() + u" { "_s);
                // No limit is needed here, because append measures the finished rule and takes it
                // whole or not at all.
                const QString declarations = declarationsOfPlainText(block, kWhole);
                if (!declarations.isEmpty())
                    append(head + declarations + u" }\n"_s);
            }
            continue;
        }
        if (!hasBlock || prelude.isEmpty())
            continue;
        const QString selectors = withoutAngleBrackets(prelude.toString());
        const QString declarations = declarationsOfPlainText(block, kWhole);
        if (declarations.isEmpty())
            continue;
        // Comes before the background is read, so a dropped rule cannot set the reported colour.
        // For scale, "a{b:c}" grows from 6 to 11 characters as "a { b: c }\n", against a sheet
        // limit of 6 + 3 + 64 = 73.
        if (!append(selectors + u" { "_s + declarations + u" }\n"_s))
            break;
        // An empty colour does not erase an earlier one: after "body { background: red }", a rule
        // "body { background: none }" leaves "red".
        if (selectorAppliesToBody(prelude)) {
            const QString colour = backgroundColorOfDeclarations(declarations);
            if (!colour.isEmpty())
                result.bodyBackgroundColor = colour;
        }
    }
    return result;
}

} // namespace

namespace {

// The address without the blanks and control characters around it.
QStringView withoutSurroundingBlanks(QStringView url) {
    qsizetype begin = 0;
    qsizetype end = url.size();
    // Everything up to U+0020 counts as blank here. Text made only of such characters gives an
    // empty view.
    while (begin < end && url[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && url[end - 1].unicode() <= 0x20)
        --end;
    return url.sliced(begin, end - begin);
}

// A resource address as a browser reads it: tabs and line feeds anywhere and blanks around it
// ignored, in lower case.
QString plainLowerUrl(QStringView url) {
    QString plain;
    plain.reserve(url.size());
    for (const QChar c : url) {
        if (c != u'\t' && c != u'\n' && c != u'\r')
            plain += c;
    }
    // The view points into the local string, so it is copied by toString before the function
    // returns.
    return withoutSurroundingBlanks(plain).toString().toLower();
}

// The address as plainLowerUrl reads it, before the lowering, when it is plain ASCII without tabs or
// line breaks (most are): the blanks around it left out, without a copy. None otherwise (a character
// past ASCII may lower to an ASCII one, or to more than one).
std::optional<QStringView> plainAsciiUrl(QStringView url) {
    for (const QChar c : url) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u'\t' || u == u'\n' || u == u'\r')
            return std::nullopt;
    }
    return withoutSurroundingBlanks(url);
}

// Whether an ASCII address starts with `prefix` (in lower case) as its lower case would.
bool startsLowered(QStringView ascii, QLatin1StringView prefix) {
    if (ascii.size() < prefix.size())
        return false;
    for (qsizetype k = 0; k < prefix.size(); ++k) {
        char16_t c = ascii[k].unicode();
        // Only A to Z are shifted, which is enough because plainAsciiUrl has already ruled out
        // every other character with a case.
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(prefix[k].unicode()))
            return false;
    }
    return true;
}

bool isRemoteAsciiUrl(QStringView plain) {
    return startsLowered(plain, "http://"_L1) || startsLowered(plain, "https://"_L1);
}

} // namespace

// The prefix tests run first because they need no copy; only an address starting with "data:" is
// lowered for the pattern. The type must be followed by ";" or ",", so "data:image/png;base64,..."
// passes while "data:image/svg+xml,..." does not.
bool isAllowedResourceUrl(QStringView url) {
    static const QRegularExpression dataPicture(u"^data:image/(png|gif|jpeg|jpg|webp|bmp)[;,]"_s);
    if (const auto plain = plainAsciiUrl(url)) {
        return isRemoteAsciiUrl(*plain) || startsLowered(*plain, "cid:"_L1) ||
               (startsLowered(*plain, "data:"_L1) && dataPicture.match(plainLowerUrl(url)).hasMatch());
    }
    const QString lower = plainLowerUrl(url);
    return isRemoteResourceUrl(url) || lower.startsWith(u"cid:"_s) || dataPicture.match(lower).hasMatch();
}

bool isRemoteResourceUrl(QStringView url) {
    if (const auto plain = plainAsciiUrl(url))
        return isRemoteAsciiUrl(*plain);
    const QString lower = plainLowerUrl(url);
    return lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s);
}

// Imports are counted by the same pattern because styleSheetOfPlainText writes each one in the
// url("...") form, however the sheet spelled it.
qsizetype remoteReferenceCount(QStringView cleanedCss) {
    static const QRegularExpression remote(u"url\\(\\s*[\"']?\\s*https?:"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    qsizetype count = 0;
    for (auto it = remote.globalMatch(cleanedCss); it.hasNext(); it.next())
        ++count;
    return count;
}

QString sanitizeDeclarations(QStringView declarations) {
    // The limit comes from the length before comments and escapes were removed. No checkpoint is
    // involved, so this always runs to the end.
    return declarationsOfPlainText(plainCss(declarations), maxCleanedStyleLength(declarations.size()));
}

SanitizedStyleSheet sanitizeStyleSheet(QStringView sheet, const StyleCheckpoint& checkpoint) {
    // One object serves both passes, so a stop while the text is made plain also holds for the
    // rules that follow.
    Checkpoints checkpoints(checkpoint);
    const QString plain = plainCss(sheet, &checkpoints);
    bool full = false;
    SanitizedStyleSheet result =
        styleSheetOfPlainText(plain, 0, maxCleanedStyleLength(sheet.size()), checkpoints, full);
    // A stopped cleaning gives an empty result instead of a sheet cut off at an arbitrary place.
    if (checkpoints.stopped())
        result = {};
    return result;
}

QString backgroundColorOfDeclarations(QStringView declarations) {
    QString colour;
    for (qsizetype start = 0; start < declarations.size();) {
        const qsizetype end = findTopLevel(declarations, start, u";");
        const QStringView declaration = declarations.mid(start, end - start);
        start = end + 1;
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toString().toLower();
        QString value = declaration.mid(colon + 1).trimmed().toString();
        static const QRegularExpression important(u"!\\s*important$"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
        // The priority has to go first, or "red !important" would not match as a colour.
        value.remove(important);
        value = value.trimmed();
        if (property == u"background-color") {
            // Assigned even when empty, so a later "background-color: transparent" clears an
            // earlier colour.
            colour = colourOrEmpty(value);
        } else if (property == u"background") {
            QString found;
            // Takes the first part that reads as a colour. In "url(a.png) no-repeat #fff" the
            // first two fail and "#fff" is found. Blanks inside brackets do not split, so "rgb(1,
            // 2, 3)" stays whole.
            for (qsizetype at = 0; at < value.size() && found.isEmpty();) {
                const qsizetype next = findTopLevel(value, at, u" \t\n");
                found = colourOrEmpty(value.mid(at, next - at));
                at = next + 1;
            }
            // The shorthand resets the colour in CSS, so one without a colour clears what came
            // before: "background-color: red; background: url(a.png)" gives "".
            colour = found;
        }
    }
    return colour;
}

} // namespace messagebody
