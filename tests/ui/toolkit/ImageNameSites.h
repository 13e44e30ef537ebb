// The image names a set of C++ sources asks for, found where they are asked: the arguments of
// ui::Image::imageNamed, and of every function that hands one of its parameters on to it (an image-name
// parameter: `iconNamed(name)`, `fixedIcon(name, highlighted)`), followed back to what the caller
// passes: literals, locals and static arrays assigned literals, the branches of a conditional,
// concatenations, the returns of functions, and the columns of declared tables of names. Whatever
// the first word of a name, it is found; a call site whose argument cannot be followed is reported,
// so that a new way of making names cannot pass unread.
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace image_name_sites {

// A table of names: rows of a struct array in one file whose fields, read as `var->field` or
// `var.field` in that file, are image names.
struct NameTable {
    QString file;        // path ending
    QString structName;  // "IconSpec"
    QString arrayName;   // "kIconSpecs"
    QStringList columns; // the fields that hold names
};

struct Found {
    std::map<QString, QString> names; // name, a file asking for it
    std::map<QString, QString> stems; // families completed at run time ("loading_gif%1%2", "ico_filetype_")
    QStringList unfollowed;           // call sites whose argument the reader cannot follow
};

namespace detail {

// The text with comments blanked (same length, so offsets stay), string and character literals kept.
inline QString withoutComments(const QString& text) {
    QString out = text;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < n && text[i] != c; ++i)
                if (text[i] == u'\\')
                    ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            for (; i < n && text[i] != u'\n'; ++i)
                out[i] = u' ';
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            for (; i + 1 < n && !(text[i] == u'*' && text[i + 1] == u'/'); ++i)
                if (text[i] != u'\n')
                    out[i] = u' ';
            if (i + 1 < n)
                out[i] = out[i + 1] = u' ';
            ++i;
        }
    }
    return out;
}

// The offset just past the bracket that closes the one at `open` (strings skipped); -1 if none.
inline qsizetype closing(const QString& text, qsizetype open) {
    const QChar opener = text[open];
    const QChar closer = opener == u'(' ? u')' : opener == u'{' ? u'}' : u']';
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == u'\\')
                    ++i;
            continue;
        }
        if (c == opener)
            ++depth;
        else if (c == closer && --depth == 0)
            return i + 1;
    }
    return -1;
}

// Splits at `separator` outside brackets and strings.
inline QStringList splitTopLevel(const QString& text, QChar separator) {
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == u'\\')
                    ++i;
            continue;
        }
        if (c == u'(' || c == u'{' || c == u'[')
            ++depth;
        else if (c == u')' || c == u'}' || c == u']')
            --depth;
        else if (c == separator && depth == 0) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << text.mid(start);
    return parts;
}

struct Function {
    QString file;
    QString name; // last component
    QStringList params;
    qsizetype definitionAt = 0; // offset of the name
    qsizetype bodyStart = 0;    // the "{"
    qsizetype bodyEnd = 0;      // past the "}"
};

struct Source {
    QString path;
    QString text; // comments blanked
    std::vector<Function> functions;
};

inline const QSet<QString>& keywords() {
    static const QSet<QString> words = {u"if"_qs,       u"for"_qs,           u"while"_qs,  u"switch"_qs,
                                        u"catch"_qs,    u"return"_qs,        u"sizeof"_qs, u"alignof"_qs,
                                        u"decltype"_qs, u"static_assert"_qs, u"defined"_qs};
    return words;
}

// The parameter names of a declaration's parameter list.
inline QStringList parameterNames(const QString& list) {
    QStringList names;
    static const QRegularExpression last(QStringLiteral("([A-Za-z_]\\w*)\\s*(?:\\[\\s*\\])?\\s*$"));
    for (QString param : splitTopLevel(list, u',')) {
        if (const qsizetype eq = param.indexOf(u'='); eq >= 0)
            param = param.left(eq);
        const auto match = last.match(param.trimmed());
        names << (match.hasMatch() ? match.captured(1) : QString());
    }
    return names;
}

inline std::vector<Function> functionsOf(const QString& path, const QString& text) {
    std::vector<Function> found;
    static const QRegularExpression head(QStringLiteral("([A-Za-z_][\\w:~]*)\\s*\\("));
    for (auto it = head.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString qualified = match.captured(1);
        const QString name = qualified.section(u"::"_qs, -1);
        if (keywords().contains(name))
            continue;
        const qsizetype open = match.capturedEnd(0) - 1;
        const qsizetype close = closing(text, open);
        if (close < 0)
            continue;
        // After the parameters: qualifiers, a trailing return type or an initializer list, then the body.
        static const QRegularExpression tail(
            QStringLiteral("\\G\\s*(?:const\\s*)?(?:noexcept\\s*)?(?:override\\s*)?(?:final\\s*)?"
                           "(?:->\\s*[\\w:<>,\\s*&]+?\\s*)?(?::[^;{]*?)?\\{"));
        const auto body = tail.match(text, close);
        if (!body.hasMatch())
            continue;
        // A call followed by a block ("if (x) {" is a keyword; "foo(x) {" in an expression is not a
        // definition): a definition's name follows a type, not an operator.
        const QString before = text.left(match.capturedStart(1)).trimmed();
        if (before.isEmpty() ||
            (QStringLiteral("=(,!|?:+-<").contains(before.back()) && !before.endsWith(u"::")))
            continue;
        Function function;
        function.file = path;
        function.name = name;
        function.params = parameterNames(text.mid(open + 1, close - open - 2));
        function.definitionAt = match.capturedStart(1);
        function.bodyStart = body.capturedEnd(0) - 1;
        function.bodyEnd = closing(text, function.bodyStart);
        if (function.bodyEnd > 0)
            found.push_back(function);
    }
    return found;
}

// Whether an argument list declares parameters ("const QString& name") rather than passing values.
inline bool declaresParameters(const QString& arguments) {
    static const QRegularExpression declared(QStringLiteral(
        "^\\s*(?:const\\s+)?[A-Za-z_][\\w:<>]*(?:\\s*[*&]+\\s*|\\s+)(?:const\\s*[*&]*\\s*)?[A-Za-z_]\\w*"
        "\\s*(?:\\[\\s*\\])?\\s*(?:=.*)?$"));
    const QStringList parts = splitTopLevel(arguments, u',');
    return !arguments.trimmed().isEmpty() && declared.match(parts.front().trimmed()).hasMatch();
}

} // namespace detail

class Reader {
public:
    // `sources`: path and text of each file; `families`: functions whose names are made at run time
    // and checked apart; `nameFunctions`: functions whose returns are image names handed elsewhere
    // (to the management library); `tables`: tables of names read by field.
    Reader(const std::map<QString, QString>& sources, QSet<QString> families, QSet<QString> nameFunctions,
           std::vector<NameTable> tables)
        : families_(std::move(families))
        , tables_(std::move(tables)) {
        for (const auto& [path, text] : sources) {
            detail::Source source{path, detail::withoutComments(text), {}};
            source.functions = detail::functionsOf(path, source.text);
            sources_.push_back(std::move(source));
        }
        for (const auto& source : sources_)
            for (const auto& function : source.functions)
                definitions_[function.name].push_back(&function);
        for (const QString& name : nameFunctions)
            for (const detail::Function* function : definitions_[name])
                for (const QString& value : returnsOf(*function, 0))
                    add(value, function->file);
    }

    Found read() {
        sinks_.insert({u"imageNamed"_qs, 0, QString()});
        std::set<Sink> done;
        while (true) {
            std::set<Sink> fresh;
            for (const auto& sink : sinks_)
                if (!done.contains(sink))
                    fresh.insert(sink);
            if (fresh.empty())
                break;
            for (const auto& sink : fresh) {
                done.insert(sink);
                readCallsOf(sink);
            }
        }
        found_.unfollowed.removeDuplicates();
        return found_;
    }

private:
    // A function that hands its parameter `param` on to an image look-up, and the file defining it
    // (empty: ui::Image::imageNamed, called from everywhere).
    struct Sink {
        QString name;
        int param = 0;
        QString file;
        bool operator<(const Sink& other) const {
            return std::tie(name, param, file) < std::tie(other.name, other.param, other.file);
        }
    };

    struct Context {
        const detail::Source* source = nullptr;
        const detail::Function* function = nullptr;
        QString where; // for reports
    };

    void add(const QString& value, const QString& file) {
        if (value.isEmpty())
            return;
        if (value.endsWith(u'_') || value.contains(u'%'))
            found_.stems.emplace(value, file);
        else
            found_.names.emplace(value, file);
    }

    const detail::Function* enclosing(const detail::Source& source, qsizetype at) const {
        const detail::Function* best = nullptr;
        for (const auto& function : source.functions)
            if (function.bodyStart < at && at < function.bodyEnd &&
                (!best || function.bodyStart > best->bodyStart))
                best = &function;
        return best;
    }

    // Whether calls in `source` reach the sink's function: one defined in a header, or declared in
    // the header of its own source file, is called from every file; any other only from its own.
    bool reaches(const Sink& sink, const detail::Source& source) const {
        if (sink.file.isEmpty() || sink.file == source.path || sink.file.endsWith(u".h"))
            return true;
        auto declared = declaredInHeader_.find(sink.file + u'\n' + sink.name);
        if (declared == declaredInHeader_.end()) {
            const QString header = sink.file.left(sink.file.lastIndexOf(u'.')) + u".h";
            const QRegularExpression named(
                QStringLiteral("\\b%1\\s*\\(").arg(QRegularExpression::escape(sink.name)));
            bool any = false;
            for (const auto& other : sources_)
                any = any || (other.path == header && other.text.contains(named));
            declared = declaredInHeader_.emplace(sink.file + u'\n' + sink.name, any).first;
        }
        return declared->second;
    }

    void readCallsOf(const Sink& sink) {
        const QString& name = sink.name;
        const int param = sink.param;
        const QRegularExpression call(QStringLiteral("(?<![\\w.>])(?:[\\w]+::)*%1\\s*\\(").arg(name));
        for (const auto& source : sources_) {
            if (!reaches(sink, source))
                continue;
            for (auto it = call.globalMatch(source.text); it.hasNext();) {
                const auto match = it.next();
                const qsizetype open = match.capturedEnd(0) - 1;
                const qsizetype close = detail::closing(source.text, open);
                if (close < 0)
                    continue;
                const QString arguments = source.text.mid(open + 1, close - open - 2);
                if (detail::declaresParameters(arguments))
                    continue;
                const QStringList args = detail::splitTopLevel(arguments, u',');
                if (param >= args.size())
                    continue;
                const qsizetype line = source.text.left(match.capturedStart(0)).count(u'\n') + 1;
                Context context{&source, enclosing(source, match.capturedStart(0)),
                                QStringLiteral("%1:%2 %3(%4)")
                                    .arg(source.path)
                                    .arg(line)
                                    .arg(name, arguments.simplified())};
                for (const QString& value : evaluate(args[param], context, 0))
                    add(value, source.path);
            }
        }
    }

    // The values an expression can take (empty strings for values that name nothing: nullptr, {}).
    std::set<QString> evaluate(QString expression, const Context& context, int depth) {
        expression = expression.simplified();
        if (depth > 12) {
            unfollowed(context, expression);
            return {};
        }
        // Outer parentheses.
        while (expression.startsWith(u'(') && detail::closing(expression, 0) == expression.size())
            expression = expression.mid(1, expression.size() - 2).trimmed();
        // A conditional: its branches.
        if (const auto branches = conditionalBranches(expression)) {
            std::set<QString> values = evaluate(branches->first, context, depth + 1);
            values.merge(evaluate(branches->second, context, depth + 1));
            return values;
        }
        // A concatenation: every combination of its parts.
        if (const QStringList parts = detail::splitTopLevel(expression, u'+'); parts.size() > 1) {
            std::set<QString> values{QString()};
            for (const QString& part : parts) {
                if (part.trimmed().isEmpty()) {
                    unfollowed(context, expression);
                    return {};
                }
                std::set<QString> next;
                for (const QString& left : values)
                    for (const QString& right : evaluate(part, context, depth + 1))
                        next.insert(left + right);
                values = next;
            }
            return values;
        }
        static const QRegularExpression literal(
            QStringLiteral("^(?:u8|u|U|L)?\"((?:[^\"\\\\]|\\\\.)*)\"(?:_s|_qs|_L1)?$"));
        if (const auto match = literal.match(expression); match.hasMatch())
            return {match.captured(1)};
        if (expression == u"nullptr" || expression == u"{}" || expression == u"QString()" ||
            expression == u"std::nullopt" || expression.endsWith(u"Image()"))
            return {QString()};
        // Formatting keeps the pattern ("loading_gif%1%2").
        static const QRegularExpression formatted(
            QStringLiteral("^(.*)\\.arg\\((?:[^()]|\\([^()]*\\))*\\)$"));
        if (const auto match = formatted.match(expression); match.hasMatch())
            return evaluate(match.captured(1), context, depth + 1);
        static const QRegularExpression wrapper(QStringLiteral(
            "^(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromUtf16|QString::fromLatin1|"
            "QString::fromUtf8|QString|std::u16string_view)\\s*\\((.*)\\)$"));
        if (const auto match = wrapper.match(expression);
            match.hasMatch() && detail::closing(expression, expression.indexOf(u'(')) == expression.size())
            return evaluate(match.captured(1), context, depth + 1);
        static const QRegularExpression member(
            QStringLiteral("^[A-Za-z_]\\w*\\s*(?:->|\\.)\\s*([A-Za-z_]\\w*)$"));
        if (const auto match = member.match(expression); match.hasMatch())
            return tableColumn(match.captured(1), context);
        static const QRegularExpression identifier(QStringLiteral("^([A-Za-z_]\\w*)(?:\\s*\\[.*\\])?$"));
        if (const auto match = identifier.match(expression); match.hasMatch())
            return variable(match.captured(1), context, depth);
        static const QRegularExpression call(
            QStringLiteral("^((?:[A-Za-z_]\\w*::)*([A-Za-z_]\\w*))\\s*\\((.*)\\)$"));
        if (const auto match = call.match(expression);
            match.hasMatch() && detail::closing(expression, expression.indexOf(u'(')) == expression.size()) {
            const QString name = match.captured(2);
            if (families_.contains(name))
                return {QString()};
            const auto it = definitions_.find(name);
            if (it != definitions_.end()) {
                std::set<QString> values;
                for (const detail::Function* function : it->second)
                    values.merge(returnsOf(*function, depth + 1));
                return values;
            }
        }
        unfollowed(context, expression);
        return {};
    }

    void unfollowed(const Context& context, const QString& expression) {
        found_.unfollowed << QStringLiteral("%1: %2").arg(context.where, expression.simplified());
    }

    // "c ? a : b" at the top level: a and b.
    static std::optional<std::pair<QString, QString>> conditionalBranches(const QString& expression) {
        int depth = 0;
        qsizetype question = -1;
        int nested = 0;
        for (qsizetype i = 0; i < expression.size(); ++i) {
            const QChar c = expression[i];
            if (c == u'"' || c == u'\'') {
                for (++i; i < expression.size() && expression[i] != c; ++i)
                    if (expression[i] == u'\\')
                        ++i;
                continue;
            }
            if (c == u'(' || c == u'{' || c == u'[')
                ++depth;
            else if (c == u')' || c == u'}' || c == u']')
                --depth;
            else if (depth == 0 && c == u'?') {
                if (question < 0)
                    question = i;
                else
                    ++nested;
            } else if (depth == 0 && c == u':' && question >= 0) {
                if (i + 1 < expression.size() && expression[i + 1] == u':') {
                    ++i;
                    continue;
                }
                if (i > 0 && expression[i - 1] == u':')
                    continue;
                if (nested > 0) {
                    --nested;
                    continue;
                }
                return std::pair{expression.mid(question + 1, i - question - 1), expression.mid(i + 1)};
            }
        }
        return std::nullopt;
    }

    std::set<QString> returnsOf(const detail::Function& function, int depth) {
        const detail::Source* source = nullptr;
        for (const auto& candidate : sources_)
            if (candidate.path == function.file)
                source = &candidate;
        Context context{source, &function, QStringLiteral("%1 %2()").arg(function.file, function.name)};
        const QString body = source->text.mid(function.bodyStart, function.bodyEnd - function.bodyStart);
        static const QRegularExpression statement(QStringLiteral("\\breturn\\b([^;]*);"));
        std::set<QString> values;
        for (auto it = statement.globalMatch(body); it.hasNext();) {
            const QString value = it.next().captured(1).trimmed();
            values.merge(value.isEmpty() ? std::set<QString>{QString()}
                                         : evaluate(value, context, depth + 1));
        }
        return values;
    }

    // A name inside a function: one of its parameters (the function becomes an image-name function),
    // else a local or static array given values in its body.
    std::set<QString> variable(const QString& name, const Context& context, int depth) {
        if (!context.function) {
            unfollowed(context, name);
            return {};
        }
        if (const qsizetype index = context.function->params.indexOf(name); index >= 0) {
            sinks_.insert({context.function->name, int(index), context.function->file});
            return {QString()};
        }
        const QString& text = context.source->text;
        const QString body =
            text.mid(context.function->bodyStart, context.function->bodyEnd - context.function->bodyStart);
        const QRegularExpression assigned(QStringLiteral("(?<![\\w.>])%1\\s*(?:\\[\\s*\\])?\\s*=(?!=)")
                                              .arg(QRegularExpression::escape(name)));
        std::set<QString> values;
        bool any = false;
        for (auto it = assigned.globalMatch(body); it.hasNext();) {
            const auto match = it.next();
            qsizetype end = match.capturedEnd(0);
            // The value runs to the statement's end, braces of an array's initializer included.
            qsizetype i = end;
            while (i < body.size() && body[i].isSpace())
                ++i;
            QString value;
            if (i < body.size() && body[i] == u'{') {
                const qsizetype close = detail::closing(body, i);
                value = body.mid(i, close - i);
                any = true;
                for (const QString& element : detail::splitTopLevel(value.mid(1, value.size() - 2), u','))
                    if (!element.trimmed().isEmpty())
                        values.merge(evaluate(element, context, depth + 1));
                continue;
            }
            const qsizetype semicolon = [&] {
                int level = 0;
                for (qsizetype j = end; j < body.size(); ++j) {
                    const QChar c = body[j];
                    if (c == u'"') {
                        for (++j; j < body.size() && body[j] != u'"'; ++j)
                            if (body[j] == u'\\')
                                ++j;
                        continue;
                    }
                    if (c == u'(' || c == u'{' || c == u'[')
                        ++level;
                    else if (c == u')' || c == u'}' || c == u']')
                        --level;
                    else if (c == u';' && level == 0)
                        return j;
                }
                return body.size();
            }();
            any = true;
            values.merge(evaluate(body.mid(end, semicolon - end), context, depth + 1));
        }
        if (!any)
            unfollowed(context, name);
        return values;
    }

    // The column of a declared table that a field access reads, in the access's file.
    std::set<QString> tableColumn(const QString& field, const Context& context) {
        for (const NameTable& table : tables_) {
            if (!context.source->path.endsWith(table.file) || !table.columns.contains(field))
                continue;
            const QString& text = context.source->text;
            const QRegularExpression declaration(QStringLiteral("struct\\s+%1\\s*\\{").arg(table.structName));
            const auto structMatch = declaration.match(text);
            const QRegularExpression array(
                QStringLiteral("\\b%1\\s*\\[\\s*\\]\\s*=\\s*\\{").arg(table.arrayName));
            const auto arrayMatch = array.match(text);
            if (!structMatch.hasMatch() || !arrayMatch.hasMatch())
                break;
            const qsizetype structOpen = structMatch.capturedEnd(0) - 1;
            const QString members =
                text.mid(structOpen + 1, detail::closing(text, structOpen) - structOpen - 2);
            QStringList fields;
            for (const QString& line : members.split(u';'))
                if (const QStringList names = detail::parameterNames(line.trimmed());
                    !line.trimmed().isEmpty())
                    fields << names.front();
            const qsizetype column = fields.indexOf(field);
            const qsizetype arrayOpen = arrayMatch.capturedEnd(0) - 1;
            const QString rows = text.mid(arrayOpen + 1, detail::closing(text, arrayOpen) - arrayOpen - 2);
            std::set<QString> values;
            for (const QString& row : detail::splitTopLevel(rows, u',')) {
                const QString trimmed = row.trimmed();
                if (!trimmed.startsWith(u'{'))
                    continue;
                const QStringList cells = detail::splitTopLevel(trimmed.mid(1, trimmed.size() - 2), u',');
                if (column >= 0 && column < cells.size())
                    values.merge(evaluate(cells[column], context, 0));
            }
            return values;
        }
        unfollowed(context, field);
        return {};
    }

    std::vector<detail::Source> sources_;
    std::map<QString, std::vector<const detail::Function*>> definitions_;
    std::set<Sink> sinks_;
    mutable std::map<QString, bool> declaredInHeader_;
    QSet<QString> families_;
    std::vector<NameTable> tables_;
    Found found_;
};

} // namespace image_name_sites
