/*
 * Turns a format text and its arguments into a Predicate. The whole text is first cut into tokens,
 * then a recursive-descent parser reads them once from left to right, with OR binding loosest,
 * then AND, then NOT. Placeholders take their arguments in the order in which the parser meets
 * them, so the order of parsing steps is part of the behaviour. The first failure stops the parse
 * and is returned with its offset in the text. The entry point is the free function at the end,
 * which runs a new parser for each call.
 */
#include "platform/store/PredicateFormat.h"

#include "platform/store/ManagedObject.h"

#include <QtCore/QStringList>

using namespace Qt::StringLiterals;

namespace store {

namespace {

enum class TokenKind { End, Word, KeyPath, Number, Text, Placeholder, Symbol, Options };

// The offset is where the token starts in the format text and is used only for error messages.
// Placeholder tokens keep just their conversion letter in text, and number is filled for Number
// tokens alone.
struct Token {
    TokenKind kind = TokenKind::End;
    QString text; // Word: upper-cased; KeyPath, Text: as written; Symbol: the symbol; Options
    QVariant number;
    qsizetype offset = 0;
};

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u'$';
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Words are upper-cased before the lookup, so "and" and "AND" are the same. An attribute whose
// whole name is one of these words can't be written bare as a key path; it can be passed through
// %K. Some entries, such as MATCHES and BETWEEN, have no grammar rule, so using them ends in an
// error.
const QStringList& reservedWords() {
    static const QStringList words{
        u"AND"_s,
        u"OR"_s,
        u"NOT"_s,
        u"ANY"_s,
        u"SOME"_s,
        u"ALL"_s,
        u"NONE"_s,
        u"IN"_s,
        u"BEGINSWITH"_s,
        u"ENDSWITH"_s,
        u"CONTAINS"_s,
        u"LIKE"_s,
        u"MATCHES"_s,
        u"NIL"_s,
        u"NULL"_s,
        u"YES"_s,
        u"NO"_s,
        u"TRUE"_s,
        u"FALSE"_s,
        u"SELF"_s,
        u"TRUEPREDICATE"_s,
        u"FALSEPREDICATE"_s,
        u"BETWEEN"_s,
    };
    return words;
}

// Good for one parse: the token position and the argument counter only move forward and are not
// reset.
class FormatParser {
public:
    FormatParser(const QString& text, const QVariantList& arguments)
        : text_(text)
        , arguments_(arguments) {}

    // Tokenizing runs to the end first, so a bad character late in the text is reported ahead of a
    // grammar error near its start. Success also requires that no tokens and no arguments are left
    // over: "a == 1 b" fails at the b, and a surplus argument is an error just as a lacking one
    // is.
    fnd::Result<Predicate> parse() {
        if (!tokenize())
            return error_;
        auto result = parseOr(0);
        if (!result)
            return result;
        if (peek().kind != TokenKind::End)
            return fail(peek().offset, u"unexpected text after the predicate"_s);
        if (nextArgument_ != arguments_.size())
            return fail(text_.size(), u"more arguments than placeholders"_s);
        return result;
    }

private:
    // Stores the error as well as returning it. Helpers that can only answer with a bool or an
    // empty optional leave the details in error_, and their callers return that member.
    fnd::Error fail(qsizetype offset, const QString& reason) {
        error_ = fnd::Error::withDescription(
            QString::fromUtf16(fnd::kCocoaErrorDomain), kPredicateFormatError,
            u"Unable to parse the predicate format at offset %1: %2"_s.arg(offset).arg(reason));
        return error_;
    }

    // ---- Tokens
    bool tokenize() {
        qsizetype i = 0;
        const qsizetype n = text_.size();
        // Every branch either moves i past what it has read or returns false, so the loop always
        // comes to an end.
        while (i < n) {
            const QChar c = text_[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.offset = i;
            if (c == u'%') {
                qsizetype j = i + 1;
                // Length modifiers are skipped, so %lld, %qd and %hd all become the conversion d.
                // The text %ll with nothing after it counts as a lone %.
                while (j < n && (text_[j] == u'l' || text_[j] == u'q' || text_[j] == u'h'))
                    ++j;
                if (j >= n) {
                    fail(i, u"a lone %"_s);
                    return false;
                }
                const QChar conv = text_[j];
                static const QString kConversions = u"@KdiufxX"_s;
                if (!kConversions.contains(conv)) {
                    fail(i, u"unknown placeholder"_s);
                    return false;
                }
                t.kind = TokenKind::Placeholder;
                t.text = conv;
                i = j + 1;
            } else if (c == u'"' || c == u'\'') {
                QString value;
                qsizetype j = i + 1;
                bool closed = false;
                while (j < n) {
                    // A backslash makes the next character literal and is itself dropped: \" gives
                    // a quote and \n gives the letter n. A LIKE pattern that needs \* must
                    // therefore be written \\* inside quoted text.
                    if (text_[j] == u'\\' && j + 1 < n) {
                        value += text_[j + 1];
                        j += 2;
                        continue;
                    }
                    if (text_[j] == c) {
                        closed = true;
                        ++j;
                        break;
                    }
                    value += text_[j++];
                }
                if (!closed) {
                    fail(i, u"unterminated quoted text"_s);
                    return false;
                }
                t.kind = TokenKind::Text;
                t.text = value;
                i = j;
            } else if (c.isDigit() || (c == u'-' && i + 1 < n && text_[i + 1].isDigit())) {
                // A minus sign belongs to the number only when a digit follows directly. One dot
                // is accepted and makes the value a double, so 12 is stored as an integer and 12.5
                // as a double. In 1.2.3 the number ends after 1.2, and the second dot is then
                // refused as an unexpected character.
                qsizetype j = i + 1;
                bool real = false;
                while (j < n && (text_[j].isDigit() || (text_[j] == u'.' && !real))) {
                    if (text_[j] == u'.')
                        real = true;
                    ++j;
                }
                const QString digits = text_.mid(i, j - i);
                t.kind = TokenKind::Number;
                t.number = real ? QVariant(digits.toDouble()) : QVariant(digits.toLongLong());
                i = j;
            } else if (c == u'[') {
                const qsizetype close = text_.indexOf(u']', i);
                if (close < 0) {
                    fail(i, u"unterminated options"_s);
                    return false;
                }
                t.kind = TokenKind::Options;
                // Lower-casing here lets [CD] work like [cd]. The letters themselves are checked
                // in parseComparison.
                t.text = text_.mid(i + 1, close - i - 1).trimmed().toLower();
                i = close + 1;
            } else if (isNameStart(c) || c == u'@') {
                // Each round reads one name, with an optional "@" before it. For messages.@count
                // the first round reads messages and steps over the dot because "@" follows, and
                // the second reads @count, giving a single token.
                qsizetype j = i;
                // A key path: names joined by dots, "@count" allowed after a dot.
                while (true) {
                    if (j < n && text_[j] == u'@')
                        ++j;
                    if (j >= n || !isNameStart(text_[j])) {
                        fail(j, u"a name was expected"_s);
                        return false;
                    }
                    while (j < n && isNameChar(text_[j]))
                        ++j;
                    // The dot is taken only if another name can start after it; otherwise it stays
                    // in the text and is refused as an unexpected character.
                    if (j + 1 < n && text_[j] == u'.' && (isNameStart(text_[j + 1]) || text_[j + 1] == u'@'))
                        ++j;
                    else
                        break;
                }
                const QString word = text_.mid(i, j - i);
                const QString upper = word.toUpper();
                // A dotted path is never a reserved word, so self.name stays a key path with its
                // spelling unchanged, while a bare self becomes the word SELF.
                if (!word.contains(u'.') && reservedWords().contains(upper)) {
                    t.kind = TokenKind::Word;
                    t.text = upper;
                } else {
                    t.kind = TokenKind::KeyPath;
                    t.text = word;
                }
                i = j;
            } else {
                // The first match wins, so two-character symbols must stand before their
                // one-character prefixes. If "<" came before "<=", the text <= would be split into
                // "<" and "=".
                static const QStringList kSymbols{u"=="_s, u"!="_s, u"<>"_s, u"<="_s, u"=<"_s, u">="_s,
                                                  u"=>"_s, u"&&"_s, u"||"_s, u"="_s,  u"<"_s,  u">"_s,
                                                  u"!"_s,  u"("_s,  u")"_s,  u"{"_s,  u"}"_s,  u","_s};
                bool found = false;
                for (const auto& s : kSymbols) {
                    if (QStringView(text_).sliced(i).startsWith(s)) {
                        t.kind = TokenKind::Symbol;
                        t.text = s;
                        i += s.size();
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    fail(i, u"unexpected character"_s);
                    return false;
                }
            }
            tokens_.push_back(std::move(t));
        }
        // The End token is a sentinel: peek() always has something to return, and errors at the
        // end of the input point just past the last character.
        Token end;
        end.offset = n;
        tokens_.push_back(end);
        return true;
    }

    // The reference stays valid while parsing because tokens_ no longer changes once tokenize()
    // has finished.
    const Token& peek() const { return tokens_[position_]; }
    // Returns a copy and never steps past the End token, so taking at the end of the input yields
    // End again and again.
    Token take() { return tokens_[position_ < tokens_.size() - 1 ? position_++ : position_]; }
    bool isWord(const Token& t, QStringView word) const {
        return t.kind == TokenKind::Word && t.text == word;
    }
    bool isSymbol(const Token& t, QStringView symbol) const {
        return t.kind == TokenKind::Symbol && t.text == symbol;
    }

    // ---- Arguments
    std::optional<QVariant> nextArgument(qsizetype offset) {
        // Called at the moment a placeholder is parsed. In "%K == %@" the key path is therefore
        // the first argument and the value the second.
        if (nextArgument_ >= arguments_.size()) {
            fail(offset, u"fewer arguments than placeholders"_s);
            return std::nullopt;
        }
        return arguments_[nextArgument_++];
    }

    // An argument in the form the predicate tree takes.
    static QVariant predicateArgument(const QVariant& value) {
        // Objects are reduced to their ids, and a null object becomes nil.
        if (value.metaType() == QMetaType::fromType<ManagedObjectPtr>())
            return objectValue(value.value<ManagedObjectPtr>());
        // String lists are rebuilt as a QVariantList because the check for IN in parseComparison
        // accepts only that type.
        if (value.metaType() == QMetaType::fromType<QStringList>()) {
            QVariantList out;
            for (const auto& s : value.toStringList())
                out << s;
            return out;
        }
        if (value.metaType() == QMetaType::fromType<QVariantList>()) {
            QVariantList out;
            // Elements are converted recursively, so a list of objects becomes a list of ids.
            for (const auto& v : value.toList())
                out << predicateArgument(v);
            return out;
        }
        // A nullptr argument means nil, which the tree represents as an invalid QVariant.
        if (value.metaType() == QMetaType::fromType<std::nullptr_t>())
            return QVariant();
        return value;
    }

    // ---- Grammar
    fnd::Result<Predicate> parseOr(int depth) {
        // OR is the loosest level, so each operand is a complete AND chain: a == 1 OR b == 2 AND c
        // == 3 becomes Or(a, And(b, c)). The depth is passed on unchanged because operands side by
        // side don't nest.
        auto first = parseAnd(depth);
        if (!first)
            return first;
        std::vector<Predicate> parts{std::move(first).value()};
        while (isWord(peek(), u"OR") || isSymbol(peek(), u"||")) {
            take();
            auto next = parseAnd(depth);
            if (!next)
                return next;
            parts.push_back(std::move(next).value());
        }
        // A single operand is returned as it is, without an Or node around it.
        return parts.size() == 1 ? parts.front() : Predicate::orPredicate(std::move(parts));
    }

    // Works like parseOr one level tighter. A chain of any length is collected by the loop into
    // one flat And node, so it adds neither recursion nor depth.
    fnd::Result<Predicate> parseAnd(int depth) {
        auto first = parseNot(depth);
        if (!first)
            return first;
        std::vector<Predicate> parts{std::move(first).value()};
        while (isWord(peek(), u"AND") || isSymbol(peek(), u"&&")) {
            take();
            auto next = parseNot(depth);
            if (!next)
                return next;
            parts.push_back(std::move(next).value());
        }
        return parts.size() == 1 ? parts.front() : Predicate::andPredicate(std::move(parts));
    }

    fnd::Result<Predicate> parseNot(int depth) {
        // Each parenthesis and each NOT leads back through this method with a depth one higher, so
        // this one check limits the recursion for both. With a limit of N, N - 1 such levels still
        // parse.
        if (depth >= kMaximumPredicateFormatDepth)
            return fail(peek().offset, u"nested too deeply"_s);
        if (isWord(peek(), u"NOT") || isSymbol(peek(), u"!")) {
            take();
            // NOT applies to the next primary only: NOT a == 1 AND b == 2 becomes And(Not(a == 1),
            // b == 2). Recursing into parseNot rather than parsePrimary allows NOT NOT.
            auto inner = parseNot(depth + 1);
            if (!inner)
                return inner;
            return Predicate::notPredicate(*inner);
        }
        return parsePrimary(depth);
    }

    fnd::Result<Predicate> parsePrimary(int depth) {
        const Token& t = peek();
        if (isSymbol(t, u"(")) {
            take();
            // Parentheses start again at the loosest level, which is how (a OR b) AND c gets its
            // grouping. No extra node records them.
            auto inner = parseOr(depth + 1);
            if (!inner)
                return inner;
            if (!isSymbol(peek(), u")"))
                return fail(peek().offset, u"\")\" expected"_s);
            take();
            return inner;
        }
        if (isWord(t, u"TRUEPREDICATE")) {
            take();
            return Predicate::truePredicate();
        }
        if (isWord(t, u"FALSEPREDICATE")) {
            take();
            return Predicate::falsePredicate();
        }
        return parseComparison();
    }

    fnd::Result<Predicate> parseComparison() {
        bool any = false;
        // SOME is a synonym for ANY, and both only set the flag on the resulting comparison.
        if (isWord(peek(), u"ANY") || isWord(peek(), u"SOME")) {
            take();
            any = true;
        } else if (isWord(peek(), u"ALL") || isWord(peek(), u"NONE")) {
            return fail(peek().offset, u"ALL and NONE are not supported"_s);
        }

        // Left side: a key path.
        const Token left = take();
        QString keyPath;
        if (left.kind == TokenKind::KeyPath) {
            keyPath = left.text;
        } else if (isWord(left, u"SELF")) {
            // The lower-case spelling is what the predicate tree uses for the object itself,
            // however the word was written.
            keyPath = u"self"_s;
        } else if (left.kind == TokenKind::Placeholder && left.text == u"K") {
            // The argument must be fetched here, before the right side is parsed, or it would go
            // to the wrong placeholder.
            const auto arg = nextArgument(left.offset);
            if (!arg)
                return error_;
            // The exact type is checked because toString() would also turn a number into text and
            // let it pass as a key path.
            if (arg->metaType() != QMetaType::fromType<QString>() || arg->toString().isEmpty())
                return fail(left.offset, u"%K takes a key path"_s);
            keyPath = arg->toString();
        } else {
            return fail(left.offset, u"a key path was expected"_s);
        }

        // Operator.
        const Token opToken = take();
        ComparisonOperator op;
        if (opToken.kind == TokenKind::Symbol) {
            const QString& s = opToken.text;
            if (s == u"=" || s == u"==")
                op = ComparisonOperator::EqualTo;
            else if (s == u"!=" || s == u"<>")
                op = ComparisonOperator::NotEqualTo;
            else if (s == u"<")
                op = ComparisonOperator::LessThan;
            else if (s == u"<=" || s == u"=<")
                op = ComparisonOperator::LessThanOrEqualTo;
            else if (s == u">")
                op = ComparisonOperator::GreaterThan;
            else if (s == u">=" || s == u"=>")
                op = ComparisonOperator::GreaterThanOrEqualTo;
            else
                return fail(opToken.offset, u"an operator was expected"_s);
        } else if (isWord(opToken, u"IN")) {
            op = ComparisonOperator::In;
        } else if (isWord(opToken, u"BEGINSWITH")) {
            op = ComparisonOperator::BeginsWith;
        } else if (isWord(opToken, u"ENDSWITH")) {
            op = ComparisonOperator::EndsWith;
        } else if (isWord(opToken, u"CONTAINS")) {
            op = ComparisonOperator::Contains;
        } else if (isWord(opToken, u"LIKE")) {
            op = ComparisonOperator::Like;
        } else {
            return fail(opToken.offset, u"an operator was expected"_s);
        }

        int options = 0;
        // Options are optional and stand directly after the operator: in name BEGINSWITH[cd] "x"
        // they give 1 | 2 = 3. An empty [] leaves them at 0.
        if (peek().kind == TokenKind::Options) {
            const Token o = take();
            for (const QChar c : o.text) {
                if (c == u'c')
                    options |= kCaseInsensitive;
                else if (c == u'd')
                    options |= kDiacriticInsensitive;
                else if (c == u'n' || c == u'l')
                    continue; // normalised / locale: no effect on our text operations
                else
                    return fail(o.offset, u"unknown comparison option"_s);
            }
        }

        auto value = parseValue();
        if (!value)
            return value.error();
        // Argument lists and lists in braces both arrive as a QVariantList. A single text or
        // number is refused, while nil passes this check because it is an invalid value.
        if (op == ComparisonOperator::In && value->isValid() &&
            value->metaType() != QMetaType::fromType<QVariantList>())
            return fail(opToken.offset, u"IN takes a list"_s);
        return Predicate::comparison(keyPath, op, *value, options, any);
    }

    // Returns an invalid QVariant as a successful result for nil, so callers must test the Result
    // for failure and not the value for validity.
    fnd::Result<QVariant> parseValue() {
        const Token t = take();
        switch (t.kind) {
        case TokenKind::Placeholder: {
            if (t.text == u"K")
                return fail(t.offset, u"a key path cannot stand on the right side"_s);
            const auto arg = nextArgument(t.offset);
            if (!arg)
                return error_;
            // %@ takes a value of any type and only normalises it; the other conversions require a
            // number.
            if (t.text == u"@")
                return predicateArgument(*arg);
            // Numeric conversions.
            bool ok = false;
            if (t.text == u"f") {
                const double d = arg->toDouble(&ok);
                if (!ok)
                    return fail(t.offset, u"%f takes a number"_s);
                return QVariant(d);
            }
            // Serves d, i, u, x and X alike: the letter doesn't change how the argument is read.
            // The type test is needed because toLongLong() would accept a text such as "12".
            const qlonglong v = arg->toLongLong(&ok);
            if (!ok || arg->metaType() == QMetaType::fromType<QString>())
                return fail(t.offset, u"%d takes a number"_s);
            return QVariant(v);
        }
        case TokenKind::Number:
            return t.number;
        case TokenKind::Text:
            return QVariant(t.text);
        case TokenKind::Word:
            if (t.text == u"NIL" || t.text == u"NULL")
                return QVariant();
            // These give a bool rather than the number 1.
            if (t.text == u"YES" || t.text == u"TRUE")
                return QVariant(true);
            if (t.text == u"NO" || t.text == u"FALSE")
                return QVariant(false);
            return fail(t.offset, u"a value was expected"_s);
        case TokenKind::Symbol:
            if (t.text == u"{") {
                QVariantList list;
                // {} is a valid, empty list. It needs its own test because the loop below expects
                // a value first.
                if (isSymbol(peek(), u"}")) {
                    take();
                    return QVariant(list);
                }
                while (true) {
                    // The recursion lets an element be anything that parseValue accepts,
                    // placeholders included: {%@, 3} takes one argument and gives two elements.
                    // After a comma a value must follow, so {1,} fails at the closing brace.
                    auto element = parseValue();
                    if (!element)
                        return element;
                    list << *element;
                    const Token sep = take();
                    if (isSymbol(sep, u"}"))
                        break;
                    if (!isSymbol(sep, u","))
                        return fail(sep.offset, u"\",\" or \"}\" expected"_s);
                }
                return QVariant(list);
            }
            return fail(t.offset, u"a value was expected"_s);
        // An unquoted word on the right side ends up here, as in name == Inbox; text needs quotes
        // or a placeholder.
        case TokenKind::KeyPath:
            return fail(t.offset, u"comparing two key paths is not supported"_s);
        default:
            return fail(t.offset, u"a value was expected"_s);
        }
    }

    // Both members are references, so the format and the arguments must outlive the parser.
    const QString& text_;
    const QVariantList& arguments_;
    std::vector<Token> tokens_;
    size_t position_ = 0;
    // Index of the next unused argument, which is also the number used so far; parse() compares it
    // with the size of the list.
    qsizetype nextArgument_ = 0;
    fnd::Error error_;
};

} // namespace

// The parser lives only within this expression, so the references it keeps to both parameters stay
// valid. For example, "folderId == %@ AND messages.@count > 0" takes one argument and gives an And
// of two comparisons.
fnd::Result<Predicate> predicateWithFormat(const QString& format, const QVariantList& arguments) {
    return FormatParser(format, arguments).parse();
}

} // namespace store
