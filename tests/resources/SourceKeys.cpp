/*
 * Finds the text keys that C++ source passes to localized() and localizedString(), and checks
 * whether a string table entry suits the way each result is used. The source is first cut into
 * tokens; a reader then walks them and, for each call, gathers the literals that can reach its
 * first argument, directly or through tables, struct fields and parameters. It goes by token
 * patterns and names, without types or scopes, and sees one source text at a time. Each key from
 * keysAsked can then go, with its table entry if there is one, to problemOf, which answers with an
 * empty string when it has nothing to report.
 */
#include "SourceKeys.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

namespace sourcekeys {

namespace {

// Character literals are filed under Number, so that Literal means a string and 'x' cannot pass
// for a key. When adjacent strings are joined, line stays that of the first piece.
struct Token {
    enum Kind { Identifier, Literal, Number, Punct } kind;
    QString text;
    int line;
};
using Tokens = std::vector<Token>;
using Range = std::pair<size_t, size_t>; // [first, last)

bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The text of a literal's body with its escapes read.
QString unescaped(QStringView body) {
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (body[i] != u'\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const QChar next = body[++i];
        switch (next.unicode()) {
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '0':
            out += QChar(0);
            break;
        case 'u':
        case 'U':
        case 'x': {
            const qsizetype digits = next == u'u' ? 4 : next == u'U' ? 8 : 2;
            bool ok = false;
            const uint code = body.mid(i + 1, digits).toUInt(&ok, 16);
            if (ok) {
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                i += digits;
            }
            break;
        }
        // Covers the quotes and the backslash itself, where the escaped character stands for
        // itself.
        default:
            out += next;
        }
    }
    return out;
}

// White space, comments and preprocessor lines leave no token, so an #include path is never taken
// for a string. An unclosed comment runs to the end of the text, an unclosed ordinary string to
// the end of its line.
Tokens tokenize(const QString& s) {
    Tokens tokens;
    int line = 1;
    // True until the first visible character of a line: a # there begins a directive, while one
    // further along is plain punctuation.
    bool lineStart = true;
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto push = [&](Token::Kind kind, const QString& text) {
        // Prefixes and suffixes leave no token between the pieces, so u"Log "_s u"out"_s arrives
        // here as two literals in a row and becomes the single key "Log out".
        if (kind == Token::Literal && !tokens.empty() && tokens.back().kind == Token::Literal) {
            tokens.back().text += text; // adjacent literals are one
            return;
        }
        tokens.push_back({kind, text, line});
    };
    // A string literal from the opening quote at i (raw when `raw`); i ends after it and its suffix.
    const auto readString = [&](bool raw) {
        if (raw) {
            const qsizetype open = s.indexOf(u'(', i + 1);
            // For R"x(a)b)x" the delimiter is )x" and the body a)b, so the inner bracket does not
            // end it. Escapes stay unread, as in the language, and the newlines of the body are
            // added to line here because the main loop jumps over them.
            const QString delimiter = u')' + s.mid(i + 1, open - i - 1) + u'"';
            const qsizetype close = s.indexOf(delimiter, open + 1);
            const qsizetype end = close < 0 ? n : close;
            const QString body = s.mid(open + 1, end - open - 1);
            line += int(body.count(u'\n'));
            push(Token::Literal, body);
            i = close < 0 ? n : close + delimiter.size();
        } else {
            qsizetype j = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            while (j < n && s[j] != u'"' && s[j] != u'\n')
                j += s[j] == u'\\' ? 2 : 1;
            push(Token::Literal, unescaped(QStringView(s).mid(i + 1, j - i - 1)));
            i = j + 1;
        }
        // Left in place, the suffix would become an identifier standing between two adjacent
        // literals and keep them from being joined.
        while (i < n && isIdentifierPart(s[i])) // a suffix such as _s
            ++i;
    };
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (lineStart && c == u'#') { // a preprocessor line, with its continuations
            while (i < n && s[i] != u'\n') {
                // Stepping over the escaped newline keeps the rest of a macro out of the tokens
                // and the line count right.
                if (s[i] == u'\\' && i + 1 < n && s[i + 1] == u'\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (s.mid(i, 2) == u"//") {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (s.mid(i, 2) == u"/*") {
            const qsizetype end = s.indexOf(u"*/", i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(QStringView(s).mid(i, stop - i).count(u'\n'));
            i = stop;
            continue;
        }
        if (c == u'"') {
            readString(false);
            continue;
        }
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && s[j] != u'\'' && s[j] != u'\n')
                j += s[j] == u'\\' ? 2 : 1;
            push(Token::Number, s.mid(i, j - i + 1));
            i = j + 1;
            continue;
        }
        if (isIdentifierStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentifierPart(s[j]))
                ++j;
            const QString word = s.mid(i, j - i);
            // A prefix has to touch the quote. Any other word there stays an identifier, and the
            // next pass reads the string without a prefix.
            if (j < n && s[j] == u'"') {
                static const QSet<QString> prefixes{u"u"_qs, u"U"_qs, u"L"_qs, u"u8"_qs};
                static const QSet<QString> rawPrefixes{u"R"_qs, u"uR"_qs, u"UR"_qs, u"LR"_qs, u"u8R"_qs};
                if (prefixes.contains(word) || rawPrefixes.contains(word)) {
                    i = j;
                    readString(rawPrefixes.contains(word));
                    continue;
                }
            }
            push(Token::Identifier, word);
            i = j;
            continue;
        }
        if (c.isDigit()) {
            qsizetype j = i + 1;
            // Separators and exponent signs belong to the number: the quote in 1'000 must not open
            // a character literal, and 2.5e-3 is one token.
            while (j < n && (isIdentifierPart(s[j]) || s[j] == u'.' || s[j] == u'\'' ||
                             ((s[j] == u'+' || s[j] == u'-') && QStringLiteral("eEpP").contains(s[j - 1]))))
                ++j;
            push(Token::Number, s.mid(i, j - i));
            i = j;
            continue;
        }
        // These two pairs stay whole so that a single ":" token can be trusted to be no part of
        // "::". Other operators fall into single characters: >> gives two ">" tokens, which is how
        // nested template lists are stepped over later.
        const QString two = s.mid(i, 2);
        if (two == u"->" || two == u"::") {
            push(Token::Punct, two);
            i += 2;
            continue;
        }
        push(Token::Punct, QString(c));
        ++i;
    }
    return tokens;
}

// Works on positions in one token list that does not change after construction. The tests is,
// isWord and isIdentifier answer false for a position past the end, so the walkers can look ahead
// freely and use an unmatched bracket's result; direct access to t_ needs its own bound.
class Reader {
public:
    explicit Reader(const QString& source)
        : t_(tokenize(source)) {}

    // Results follow the order of the calls in the source. A key reached twice within one call is
    // kept once, with the route found first, but another call asking for it adds it again with its
    // own line and use.
    std::vector<AskedKey> keys() {
        std::vector<AskedKey> found;
        for (size_t i = 0; i + 1 < t_.size(); ++i) {
            if (!isWord(i, u"localized") && !isWord(i, u"localizedString"))
                continue;
            if (!is(i + 1, u"("))
                continue;
            // A declaration or definition, not a call: a type before the name, a parameter list.
            if (i > 0 && t_[i - 1].kind == Token::Identifier && t_[i - 1].text != u"return")
                continue;
            const size_t close = matching(i + 1);
            const auto arguments = split({i + 2, close});
            // A definition such as Bundle::localizedString(const QString& key) has "::" before its
            // name and so passes the test above; its leading const or the body after the bracket
            // gives it away.
            if (arguments.empty() || isWord(arguments.front().first, u"const") || is(close + 1, u"{"))
                continue;
            const Use use = useOf(i, close);
            std::vector<std::pair<QString, QString>> keys; // key, via
            collect(arguments.front(), i, keys);
            QSet<QString> seen;
            for (const auto& [key, via] : keys) {
                if (key.isEmpty() || seen.contains(key))
                    continue;
                seen.insert(key);
                found.push_back({key, t_[i].line, via, use});
            }
        }
        return found;
    }

private:
    bool is(size_t i, QStringView text) const {
        return i < t_.size() && t_[i].kind == Token::Punct && t_[i].text == text;
    }
    bool isWord(size_t i, QStringView text) const {
        return i < t_.size() && t_[i].kind == Token::Identifier && t_[i].text == text;
    }
    bool isIdentifier(size_t i) const { return i < t_.size() && t_[i].kind == Token::Identifier; }

    // The closing bracket of the opening one at i (the end when unmatched).
    size_t matching(size_t i) const {
        // Counting one kind of bracket is enough in balanced code. Brackets inside strings do not
        // disturb it, because they are part of a Literal token.
        const QString open = t_[i].text;
        const QString close = open == u"(" ? u")"_qs : open == u"[" ? u"]"_qs : u"}"_qs;
        int depth = 0;
        for (size_t j = i; j < t_.size(); ++j) {
            if (t_[j].kind != Token::Punct)
                continue;
            if (t_[j].text == open)
                ++depth;
            else if (t_[j].text == close && --depth == 0)
                return j;
        }
        return t_.size();
    }
    // The opening bracket of the closing one at i.
    size_t opening(size_t i) const {
        const QString close = t_[i].text;
        const QString open = close == u")" ? u"("_qs : close == u"]" ? u"["_qs : u"{"_qs;
        int depth = 0;
        // Starting one above i and decrementing in the condition examines position 0 as well
        // without the unsigned counter wrapping inside the loop.
        for (size_t j = i + 1; j-- > 0;) {
            if (t_[j].kind != Token::Punct)
                continue;
            if (t_[j].text == close)
                ++depth;
            else if (t_[j].text == open && --depth == 0)
                return j;
        }
        return 0;
    }
    bool isOpener(size_t i) const { return is(i, u"(") || is(i, u"[") || is(i, u"{"); }

    // The top-level elements of a range, split at commas (empty elements left out).
    std::vector<Range> split(Range range, QStringView separator = u",") const {
        // Bracketed groups are jumped whole, so f(a, b), c gives two elements, not three. An empty
        // range gives no elements at all.
        std::vector<Range> parts;
        size_t start = range.first;
        for (size_t j = range.first; j < range.second; ++j) {
            if (isOpener(j)) {
                j = matching(j);
                continue;
            }
            if (is(j, separator)) {
                if (j > start)
                    parts.push_back({start, j});
                start = j + 1;
            }
        }
        if (range.second > start)
            parts.push_back({start, range.second});
        return parts;
    }
    void literalsIn(Range range, const QString& via, std::vector<std::pair<QString, QString>>& out) const {
        for (size_t j = range.first; j < range.second && j < t_.size(); ++j)
            if (t_[j].kind == Token::Literal)
                out.push_back({t_[j].text, via});
    }

    // ---- What the call does with the text ----

    Use useOf(size_t name, size_t close) const {
        // The order of the tests decides: a surrounding format comes first, then what follows the
        // call, then an assignment, and plain display is what remains.
        size_t start = name;
        // Back over the qualifiers of the call: fnd::, bundle., Bundle::mainBundle().
        while (start >= 2 && (is(start - 1, u"::") || is(start - 1, u".") || is(start - 1, u"->"))) {
            size_t before = start - 2;
            if (is(before, u")")) {
                // In Bundle::mainBundle().localizedString(key) this goes from the closing bracket
                // to its opening one and then to mainBundle; the next round reaches Bundle. A
                // result of 0 leaves no room for a name in front, and stepping back from it would
                // wrap.
                before = opening(before);
                if (before == 0)
                    break;
                --before;
            }
            if (!isIdentifier(before))
                break;
            start = before;
        }
        size_t end = close;
        // A QString(...) wrapped around the call changes nothing about its use, so the range grows
        // to take it in and the tests below see what surrounds the wrapper.
        if (start >= 2 && is(start - 1, u"(") && isWord(start - 2, u"QString") && is(end + 1, u")")) {
            start -= 2;
            ++end;
        }
        if (start >= 2 && is(start - 1, u"(") && isWord(start - 2, u"format")) {
            // The text itself is the first element: format(localized(key), a, b) splits into
            // three, which gives two arguments.
            const auto arguments = split({start, matching(start - 1)});
            return {Use::Format, int(arguments.size()) - 1};
        }
        if (const auto after = useAfter(end); after.kind != Use::Unknown)
            return after;
        if (start >= 2 && is(start - 1, u"=") && isIdentifier(start - 2))
            return useOfVariable(t_[start - 2].text, end);
        // A returned text, or one branch of a conditional, is put to use somewhere this method
        // does not follow, so nothing is claimed about it.
        if (start >= 1 && (isWord(start - 1, u"return") || is(start - 1, u"?") || is(start - 1, u":")))
            return {};
        return {Use::Plain, 0};
    }
    // `.replace(u"%@", ...)` or `.arg(...)` right after the text ending at `end`.
    Use useAfter(size_t end) const {
        if (!is(end + 1, u".") || !is(end + 3, u"("))
            return {};
        if (isWord(end + 2, u"replace")) {
            const auto arguments = split({end + 4, matching(end + 3)});
            // Only a replace that looks for "%@" fills a placeholder; replacing other text says
            // nothing about the entry's form.
            if (!arguments.empty() && t_[arguments.front().first].kind == Token::Literal &&
                t_[arguments.front().first].text == u"%@")
                return {Use::Replace, 1};
        }
        // QString::arg fills markers such as %1, not "%@", so the entry is held to the same rule
        // as a text shown as it stands.
        if (isWord(end + 2, u"arg"))
            return {Use::Plain, 0};
        return {};
    }
    // The later use of a variable that holds the text: formatted, replaced, or unknown.
    Use useOfVariable(const QString& variable, size_t from) const {
        // The search goes by name from the call to the end of the source, not just to the end of
        // the enclosing block. Mentions with no recognised use are passed over, and the first
        // recognised one decides.
        for (size_t j = from; j < t_.size(); ++j) {
            if (!isWord(j, variable))
                continue;
            if (j >= 2 && is(j - 1, u"(") && isWord(j - 2, u"format"))
                return {Use::Format, int(split({j, matching(j - 1)}).size()) - 1};
            if (const auto after = useAfter(j); after.kind != Use::Unknown)
                return after;
            if (is(j + 1, u")") && j >= 2 && is(j - 1, u"(") && isWord(j - 2, u"QString"))
                if (const auto after = useAfter(j + 1); after.kind != Use::Unknown)
                    return after;
        }
        return {};
    }

    // ---- The keys of an argument ----

    void collect(Range argument, size_t call, std::vector<std::pair<QString, QString>>& out) const {
        // The contents of brackets after these names are read as part of the key expression, since
        // they only wrap or convert it.
        static const QSet<QString> transparent{u"QString"_qs,    u"QStringLiteral"_qs, u"fromUtf16"_qs,
                                               u"fromUtf8"_qs,   u"fromLatin1"_qs,     u"QLatin1String"_qs,
                                               u"static_cast"_qs};
        // Names that can stand in a key expression without being a source of keys, and so are not
        // looked up as tables.
        static const QSet<QString> words{
            u"QString"_qs, u"QStringLiteral"_qs, u"static_cast"_qs, u"size_t"_qs,  u"qsizetype"_qs,
            u"int"_qs,     u"true"_qs,           u"false"_qs,       u"nullptr"_qs, u"this"_qs,
            u"fnd"_qs,     u"const"_qs};
        for (size_t j = argument.first; j < argument.second; ++j) {
            const Token& token = t_[j];
            if (token.kind == Token::Literal) {
                out.push_back({token.text, u"literal"_qs});
                continue;
            }
            if (is(j, u"[")) { // an index: not where the key comes from
                j = matching(j);
                continue;
            }
            if (is(j, u"(")) {
                // QString(u"Send") is entered and gives "Send". For titleFor(u"Send") the argument
                // is jumped, because the key comes from titleFor, whose name has already been
                // looked up. Brackets with no name before them, as after static_cast<int>, are
                // entered too.
                if (j > argument.first && isIdentifier(j - 1) && !transparent.contains(t_[j - 1].text))
                    j = matching(j); // a call's arguments
                continue;
            }
            if (token.kind != Token::Identifier || is(j + 1, u"::"))
                continue;
            const bool member = j > argument.first && (is(j - 1, u".") || is(j - 1, u"->"));
            if (member) {
                // Only a data member leads to table rows; a method call such as .toString() adds
                // no key by itself.
                if (!is(j + 1, u"("))
                    fieldKeys(token.text, out);
                continue;
            }
            if (words.contains(token.text) || transparent.contains(token.text))
                continue;
            // `entry.label`: the key is the field, taken from the rows' position of it (a map's
            // `->second` stays with the map).
            if ((is(j + 1, u".") || is(j + 1, u"->")) && isIdentifier(j + 2) && !is(j + 3, u"(") &&
                !isWord(j + 2, u"first") && !isWord(j + 2, u"second"))
                continue;
            rootKeys(token.text, call, out);
        }
    }

    // The literals of the tables a name stands for: its own braced initializer, the table a
    // range-for variable runs over, what a variable is set from, the body of a function.
    void rootKeys(const QString& name, size_t call, std::vector<std::pair<QString, QString>>& out) const {
        tableKeys(name, out, 1);
        parameterKeys(name, call, out);
    }
    // The depth says how many more names may be followed. With 1, key = kTitles[i] leads to
    // kTitles, whose literals are read at depth 0, and the search stops there. The limit also ends
    // circles such as a = b and b = a.
    void tableKeys(const QString& name, std::vector<std::pair<QString, QString>>& out, int depth) const {
        for (size_t k = 0; k < t_.size(); ++k) {
            // Mentions before and after the call both count. A name behind ".", "->" or "::"
            // belongs to something else and is left out.
            if (!isWord(k, name) || (k > 0 && (is(k - 1, u".") || is(k - 1, u"->") || is(k - 1, u"::"))))
                continue;
            size_t j = k + 1;
            while (is(j, u"["))
                j = matching(j) + 1;
            const bool assigned = is(j, u"=");
            if (assigned)
                ++j;
            // Braces after the name are an initializer if an = or an index stands between them, or
            // if the name follows a type, as in Table rows{...} or Row* rows{...}.
            if (is(j, u"{") && (assigned || is(k + 1, u"[") || (k > 0 && isIdentifier(k - 1)) ||
                                (k > 0 && (is(k - 1, u">") || is(k - 1, u"*") || is(k - 1, u"&")))))
                literalsIn({j, matching(j)}, u"table"_qs, out);
            else if (assigned && depth > 0)
                sourceKeys({j, endOfStatement(j)}, out, depth - 1); // a variable set from a table
            // A function of that name with a body: what it holds.
            if (is(k + 1, u"(") && k > 0 && isIdentifier(k - 1) && !isWord(k - 1, u"return")) {
                // Qualifiers may stand between the parameter list and the body. A declaration
                // without a body ends at another token and adds nothing.
                size_t body = matching(k + 1) + 1;
                while (isWord(body, u"const") || isWord(body, u"noexcept") || isWord(body, u"override"))
                    ++body;
                if (is(body, u"{"))
                    literalsIn({body, matching(body)}, u"table"_qs, out);
            }
        }
        // for (const auto& name : table), for (const auto& [name, other] : table)
        for (size_t k = 0; depth > 0 && k + 1 < t_.size(); ++k) {
            if (!isWord(k, u"for") || !is(k + 1, u"("))
                continue;
            const size_t close = matching(k + 1);
            for (size_t colon = k + 2; colon < close; ++colon) {
                // Square brackets are entered because a structured binding keeps its names there;
                // other groups are jumped so that a colon inside them does not count as the
                // loop's.
                if (isOpener(colon) && !is(colon, u"["))
                    colon = matching(colon);
                if (!is(colon, u":"))
                    continue;
                for (size_t j = k + 2; j < colon; ++j)
                    if (isWord(j, name)) {
                        sourceKeys({colon + 1, close}, out, depth - 1);
                        break;
                    }
                break;
            }
        }
    }
    void sourceKeys(Range expression, std::vector<std::pair<QString, QString>>& out, int depth) const {
        for (size_t j = expression.first; j < expression.second; ++j) {
            // For kTitles[index] only kTitles is followed: an index or a call's argument selects a
            // text but does not hold it.
            if (is(j, u"[") || (is(j, u"(") && j > 0 && isIdentifier(j - 1) && !isWord(j - 1, u"for"))) {
                j = matching(j);
                continue;
            }
            if (isIdentifier(j) && !is(j + 1, u"::") && !(j > 0 && (is(j - 1, u".") || is(j - 1, u"->"))))
                tableKeys(t_[j].text, out, depth);
        }
    }
    size_t endOfStatement(size_t from) const {
        for (size_t j = from; j < t_.size(); ++j) {
            // Nested groups are jumped, so a closing bracket met here belongs to an enclosing
            // construct, such as an if or for header, and ends the expression as a semicolon
            // would.
            if (isOpener(j))
                j = matching(j);
            else if (is(j, u";") || is(j, u")") || is(j, u"}"))
                return j;
        }
        return t_.size();
    }

    // A field of a table's rows: its position in each struct that declares it, taken from every
    // table of that struct.
    void fieldKeys(const QString& field, std::vector<std::pair<QString, QString>>& out) const {
        // The type of the object before the dot is not known here, so each struct that declares a
        // field of this name contributes the keys of its tables.
        for (size_t k = 0; k + 1 < t_.size(); ++k) {
            if (!isWord(k, u"struct"))
                continue;
            size_t open = k + 1;
            QString name;
            if (isIdentifier(open)) {
                name = t_[open].text;
                ++open;
            }
            if (!is(open, u"{"))
                continue;
            const size_t close = matching(open);
            const int index = fieldIndex({open + 1, close}, field);
            if (index < 0)
                continue;
            if (name.isEmpty()) { // struct { ... } table[] = { rows };
                size_t j = close + 1;
                if (!isIdentifier(j))
                    continue;
                ++j;
                while (is(j, u"["))
                    j = matching(j) + 1;
                if (is(j, u"="))
                    ++j;
                if (is(j, u"{"))
                    rowKeys({j + 1, matching(j)}, field, index, out);
                continue;
            }
            for (size_t u = 0; u < t_.size(); ++u) {
                // The name in the struct's own definition is not a use of the type.
                if (u == open - 1 || !isWord(u, name))
                    continue;
                size_t j = u + 1;
                // Steps over what can stand between the type and the variable: in std::array<Row,
                // 3> rows these are the comma, the 3 and the closing angle bracket.
                while (j < t_.size() && (is(j, u">") || is(j, u",") || t_[j].kind == Token::Number ||
                                         isWord(j, u"const") || is(j, u"*") || is(j, u"&")))
                    ++j;
                if (!isIdentifier(j))
                    continue;
                ++j;
                while (is(j, u"["))
                    j = matching(j) + 1;
                if (is(j, u"="))
                    ++j;
                if (is(j, u"{"))
                    rowKeys({j + 1, matching(j)}, field, index, out);
            }
        }
    }
    // The position of a data member among a struct's members (-1 when it has none of that name).
    int fieldIndex(Range body, const QString& field) const {
        // In struct Row { int id; QString key, title; } id has position 0, key 1 and title 2,
        // because each declarator counts for itself. The result is only right for rows that list
        // their values in declaration order.
        int index = 0;
        for (const Range& member : split(body, u";")) {
            size_t first = member.first;
            // No semicolon follows an access label, so it arrives at the front of the next member
            // and has to be stepped over.
            if (is(first + 1, u":") &&
                (isWord(first, u"public") || isWord(first, u"private") || isWord(first, u"protected")))
                first += 2;
            if (first >= member.second)
                continue;
            static const QSet<QString> notData{u"static"_qs, u"using"_qs, u"enum"_qs,    u"struct"_qs,
                                               u"friend"_qs, u"class"_qs, u"typedef"_qs, u"virtual"_qs};
            // These take no value in a braced row and so must not move the positions of the
            // members after them.
            if (isIdentifier(first) && notData.contains(t_[first].text))
                continue;
            bool function = false;
            for (const Range& declarator : split({first, member.second})) {
                size_t end = declarator.second;
                for (size_t j = declarator.first; j < declarator.second; ++j) {
                    // The name is looked for only in front of a default value, whose own
                    // identifiers would otherwise replace it.
                    if (is(j, u"=") || is(j, u"{")) {
                        end = j;
                        break;
                    }
                    if (is(j, u"(") && j > declarator.first && isIdentifier(j - 1))
                        function = true;
                    if (isOpener(j))
                        j = matching(j);
                }
                if (function)
                    break;
                QString name;
                for (size_t j = declarator.first; j < end; ++j) {
                    if (is(j, u"["))
                        break;
                    if (isIdentifier(j))
                        name = t_[j].text;
                }
                if (name == field)
                    return index;
                ++index;
            }
        }
        return -1;
    }
    void rowKeys(Range table, const QString& field, int index,
                 std::vector<std::pair<QString, QString>>& out) const {
        auto rows = split(table);
        // std::array<S, n> table{{ rows }}: the rows are one level in.
        if (rows.size() == 1 && is(rows.front().first, u"{")) {
            // With {{ {1, u"A"}, {2, u"B"} }} the single element found first is the inner pair of
            // braces, and its contents begin with a brace, so they are the rows. With { {1, u"A"}
            // } the contents begin with 1, so that element is itself the row.
            const auto inner = split({rows.front().first + 1, matching(rows.front().first)});
            if (!inner.empty() && is(inner.front().first, u"{"))
                rows = inner;
        }
        for (const Range& row : rows) {
            if (!is(row.first, u"{"))
                continue;
            const auto elements = split({row.first + 1, matching(row.first)});
            bool designated = false;
            for (const Range& element : elements)
                if (is(element.first, u".") && isWord(element.first + 1, field)) {
                    literalsIn(element, u"field"_qs, out);
                    designated = true;
                }
            // Rows that name their fields are matched by name. Otherwise the position counts, and
            // a row too short to reach it leaves the field at its default and gives no key.
            if (!designated && index < int(elements.size()) && !is(elements[size_t(index)].first, u"."))
                literalsIn(elements[size_t(index)], u"field"_qs, out);
        }
    }

    // A parameter of a function or lambda around the call: the literals its calls in this file
    // pass at that position.
    void parameterKeys(const QString& name, size_t call,
                       std::vector<std::pair<QString, QString>>& out) const {
        size_t at = call;
        while (at > 0) {
            const size_t body = enclosingBrace(at);
            // Position 0 can mean a brace at the very start or none at all; only the second ends
            // the search here.
            if (body == 0 && !is(0, u"{"))
                return;
            size_t close = body;
            while (close > 0 && (isWord(close - 1, u"const") || isWord(close - 1, u"mutable") ||
                                 isWord(close - 1, u"noexcept") || isWord(close - 1, u"override")))
                --close;
            if (close > 0 && is(close - 1, u")")) {
                const size_t open = opening(close - 1);
                const auto parameters = split({open + 1, close - 1});
                for (size_t p = 0; p < parameters.size(); ++p) {
                    // In void row(int id, const QString& key) the name key has position 1, so a
                    // call row(3, u"Name") gives "Name".
                    if (parameterName(parameters[p]) != name)
                        continue;
                    QString function;
                    if (open > 0 && isIdentifier(open - 1))
                        function = t_[open - 1].text;
                    else if (open > 0 && is(open - 1, u"]")) { // auto function = [...](...) {
                        // A lambda has no name of its own; the variable it is assigned to stands
                        // in for it. The capture list is crossed backwards to reach the = in
                        // front.
                        const size_t capture = opening(open - 1);
                        if (capture >= 2 && is(capture - 1, u"=") && isIdentifier(capture - 2))
                            function = t_[capture - 2].text;
                    }
                    if (!function.isEmpty())
                        callerKeys(function, open - 1, p, out);
                    // The nearest function or lambda with such a parameter hides outer ones of the
                    // same name, so the climb ends even if no caller was found.
                    return;
                }
            }
            at = body;
        }
    }
    size_t enclosingBrace(size_t from) const {
        int depth = 0;
        // Going backwards, a closing brace opens a block that has already ended; its opening brace
        // only lowers the depth. The first opening brace met at depth 0 is the one around the
        // start.
        for (size_t j = from; j-- > 0;) {
            if (is(j, u"}"))
                ++depth;
            else if (is(j, u"{") && depth-- == 0)
                return j;
        }
        return 0;
    }
    QString parameterName(Range parameter) const {
        // The last identifier before a default value is the name: const QString& key = {} gives
        // key.
        QString name;
        for (size_t j = parameter.first; j < parameter.second; ++j) {
            if (is(j, u"="))
                break;
            if (isIdentifier(j))
                name = t_[j].text;
        }
        return name;
    }
    void callerKeys(const QString& function, size_t definition, size_t position,
                    std::vector<std::pair<QString, QString>>& out) const {
        for (size_t k = 0; k + 1 < t_.size(); ++k) {
            // Calls are matched by name alone, so overloads and methods of other classes with that
            // name count too. The definition is skipped; a separate declaration adds a key only if
            // that parameter has a literal as default.
            if (k == definition || !isWord(k, function) || !is(k + 1, u"("))
                continue;
            const auto arguments = split({k + 2, matching(k + 1)});
            if (position < arguments.size())
                literalsIn(arguments[position], u"parameter"_qs, out);
        }
    }

    Tokens t_;
};

// Matches one printf-style conversion, with "%@" for objects and positions such as %1$@. "%%" is
// tried first and consumed whole, so "%%@" holds no placeholder. A space is a valid flag, which
// makes the "% d" in "50% done" a conversion.
const QRegularExpression& conversionPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("%(?:%|(?:\\d+\\$)?[-+ 0#]*(?:\\d+|\\*)?(?:\\.(?:\\d+|\\*))?"
                       "(?:hh|h|ll|l|q|z|t|j|L)?[@diuxXocfFeEgGaAsSp])"));
    return pattern;
}

} // namespace

std::vector<AskedKey> keysAsked(const QString& source) {
    return Reader(source).keys();
}

// Positional forms count as well: "%@ of %2$@, 5%%" gives 2.
int objectPlaceholders(const QString& text) {
    int count = 0;
    for (auto it = conversionPattern().globalMatch(text); it.hasNext();)
        if (it.next().captured().endsWith(u'@'))
            ++count;
    return count;
}

// Counts what takes an argument, whatever its type: "%@: %d %%" gives 2.
int conversions(const QString& text) {
    int count = 0;
    for (auto it = conversionPattern().globalMatch(text); it.hasNext();)
        if (it.next().captured() != u"%%")
            ++count;
    return count;
}

// True for a key without white space in which a capital directly follows a small letter:
// mailSettings passes, while "Settings", "OK" and "Mail Settings" do not.
bool looksLikeIdentifier(const QString& key) {
    static const QRegularExpression innerCapital(QStringLiteral("\\p{Ll}\\p{Lu}"));
    return !key.isEmpty() && !key.contains(QRegularExpression(QStringLiteral("\\s"))) &&
           innerCapital.match(key).hasMatch();
}

// An empty result means no problem was found. A key without an entry is reported only when it
// looks like an identifier; one that reads as ordinary text is accepted.
QString problemOf(const AskedKey& asked, const std::optional<QString>& entry) {
    if (!entry)
        return looksLikeIdentifier(asked.key) ? u"an identifier with no entry in the string table"_qs
                                              : QString();
    switch (asked.use.kind) {
    case Use::Plain:
        // Nothing fills the placeholder on this path, so a "%@" in the entry would be shown to the
        // user.
        if (const int found = objectPlaceholders(*entry); found != 0)
            return u"shown as it stands, but its entry holds %1 \"%@\""_qs.arg(found);
        break;
    case Use::Replace:
        // Exactly one is required: with none the value is lost, and with several the message no
        // longer fits a single value.
        if (const int found = objectPlaceholders(*entry); found != 1)
            return u"one \"%@\" is filled in, but its entry holds %1"_qs.arg(found);
        break;
    case Use::Format:
        // All conversions count here, not just "%@", since each consumes an argument. An entry "%@
        // of %d" used with one argument is reported as holding 2.
        if (const int found = conversions(*entry); found != asked.use.arguments)
            return u"formatted with %1 argument(s), but its entry holds %2 conversion(s)"_qs
                .arg(asked.use.arguments)
                .arg(found);
        break;
    // Without a recognised use there is nothing to hold the entry against, so it passes.
    case Use::Unknown:
        break;
    }
    return {};
}

} // namespace sourcekeys
