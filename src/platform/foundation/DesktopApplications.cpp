/*
 * Finds the desktop applications that can open a type of file, and starts one of them on a file.
 * applicationsForMimeType reads the .desktop entries and the mimeapps.list files from the XDG
 * folders anew at each call, and ranks the matches. openFile has argumentsForFile turn an entry's
 * Exec line into arguments, then starts the program detached. Precedence rests on order
 * throughout: the user's folders come before the system's.
 */
#include "platform/foundation/DesktopApplications.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

namespace fnd {

namespace {

// Code 1 in this domain means that the command line can't be read, code 2 that the program could
// not be started.
const QString kDesktopApplicationsErrorDomain = QStringLiteral("com.tovrin.desktop.applications");

// Splits a variable such as XDG_DATA_DIRS at its colons, keeping the order, which is the order of
// precedence. An empty variable counts as unset. Relative folders are dropped, since they would
// depend on the current directory.
QStringList folderList(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    QStringList folders;
    for (const QString& folder : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    return folders;
}

// An unset or empty variable is not an absolute path either, so one test sends these and relative
// values to the folder under the home directory.
QString homeFolder(const char* variable, const QString& relative) {
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + u'/' + relative;
}

// The user's own folder stands first, which lets an entry there take the place of a system one
// with the same id.
QStringList dataFolders() {
    return QStringList{homeFolder("XDG_DATA_HOME", QStringLiteral(".local/share"))} +
           folderList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

QStringList configFolders() {
    return QStringList{homeFolder("XDG_CONFIG_HOME", QStringLiteral(".config"))} +
           folderList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

// The string escapes of a desktop entry value.
QString unescapedValue(const QString& value) {
    // "a\sb" becomes "a b". Before any other character the backslash is dropped and the character
    // kept, and a lone backslash at the end stays.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        out += next == u's'   ? QChar(u' ')
               : next == u'n' ? QChar(u'\n')
               : next == u't' ? QChar(u'\t')
               : next == u'r' ? QChar(u'\r')
                              : next;
    }
    return out;
}

// The keys of one group of an entry file ("[Desktop Entry]", "[Added Associations]").
using Group = QHash<QString, QString>;
// Values are returned raw, with their escapes, so each reader must undo them where needed. A file
// that can't be opened, or is larger than 1 MiB, gives the same empty result as an empty file.
QHash<QString, Group> readKeyFile(const QString& path) {
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return groups;
    QString current;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Covers a line without "=" (-1), a line with no key before it (0), and keys that stand
        // before the first group header.
        if (equals <= 0 || current.isEmpty())
            continue;
        Group& group = groups[current];
        const QString key = line.left(equals).trimmed();
        // The first of several equal keys in a group wins, also when the group's header appears
        // twice.
        if (!group.contains(key))
            group.insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

// A closing semicolon is usual in these lists, so empty items are dropped: "text/plain;image/png;"
// gives two.
QStringList listValue(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(u';', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

// For de_CH the keys tried are "Name[de_CH]", "Name[de]" and "Name". The first one present is used
// even if its value is empty.
QString localizedValue(const Group& group, const QString& key) {
    const QString locale = QLocale().name(); // "de_CH"
    const QString language = locale.section(u'_', 0, 0);
    for (const QString& candidate :
         QStringList{key + u'[' + locale + u']', key + u'[' + language + u']', key})
        if (group.contains(candidate))
            return unescapedValue(group.value(candidate));
    return {};
}

// An application together with the types its own entry declares. The types are needed only for
// matching and are not handed to callers.
struct Entry {
    DesktopApplication application;
    QStringList mimeTypes;
};

// Every usable entry by id; the first data folder that has an id wins.
QHash<QString, Entry> desktopEntries(QStringList* order) {
    // A QHash has no order of its own, so the ids are also appended to `order`, by folder and then
    // by path. `order` must not be null.
    QHash<QString, Entry> entries;
    QSet<QString> seen;
    for (const QString& data : dataFolders()) {
        const QString folder = data + QStringLiteral("/applications");
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext())
            found << it.next();
        // The iterator promises no order; sorting keeps the ranking the same from call to call.
        found.sort();
        for (const QString& path : found) {
            // Subfolders become part of the id: "office/writer.desktop" has the id
            // "office-writer.desktop", which is the form used in mimeapps.list.
            const QString id = QDir(folder).relativeFilePath(path).replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // Marked before the entry is checked, so an unusable one still hides those of the same
            // id in later folders. This is how Hidden=true in the user's folder removes a system
            // application.
            seen.insert(id);
            const Group group = readKeyFile(path).value(QStringLiteral("Desktop Entry"));
            // Programs that run in a terminal window (Terminal=true) are left out: started on their
            // own they have no window to show the file in.
            if (group.value(QStringLiteral("Type")) != u"Application" ||
                group.value(QStringLiteral("Hidden")) == u"true" ||
                group.value(QStringLiteral("Terminal")) == u"true" ||
                group.value(QStringLiteral("Exec")).isEmpty())
                continue;
            const QString tryExec = unescapedValue(group.value(QStringLiteral("TryExec")));
            // findExecutable looks in PATH, and the second test accepts a path to an executable
            // file. The entry is skipped only if both fail.
            if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
                !QFileInfo(tryExec).isExecutable())
                continue;
            Entry entry;
            entry.application.id = id;
            entry.application.name = localizedValue(group, QStringLiteral("Name"));
            entry.application.entryPath = path;
            // Kept raw: argumentsForFile undoes the escapes, and doing it twice would eat
            // backslashes meant for the quoting.
            entry.application.exec = group.value(QStringLiteral("Exec"));
            entry.mimeTypes = listValue(group.value(QStringLiteral("MimeType")));
            if (entry.application.name.isEmpty())
                entry.application.name = QFileInfo(path).completeBaseName();
            entries.insert(id, entry);
            order->append(id);
        }
    }
    return entries;
}

// From highest to lowest precedence. applicationsForMimeType relies on this order for defaults and
// for removals.
QStringList mimeAppsLists() {
    QStringList files;
    for (const QString& folder : configFolders())
        files << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder : dataFolders())
        files << folder + QStringLiteral("/applications/mimeapps.list");
    return files;
}

// Splits an Exec line into its arguments (after the string escapes): white space separates, double
// quotes group, and inside them a backslash escapes '"', '`', '$' and '\'.
std::optional<QStringList> splitExec(const QString& exec) {
    // "viewer "my file"" would give viewer and my file as two arguments. An opening quote starts
    // an argument by itself, so "" yields an empty one. A quote left open gives nullopt.
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments << current;
    return arguments;
}

} // namespace

namespace DesktopApplications {

// Ranks by type first, from the given type to its ancestors. Within a type come the defaults, then
// the added associations, then the applications whose entries declare the type. An application
// found more than once keeps its first place.
std::vector<DesktopApplication> applicationsForMimeType(const QString& mimeType) {
    QStringList order;
    const QHash<QString, Entry> entries = desktopEntries(&order);
    // The ancestors let a text editor that declares only text/plain open a more special kind of
    // text. A type unknown to the MIME database is matched by its own name alone.
    QStringList types{mimeType};
    const QMimeType known = QMimeDatabase().mimeTypeForName(mimeType);
    if (known.isValid())
        for (const QString& parent : known.allAncestors())
            if (!types.contains(parent))
                types << parent;

    std::vector<DesktopApplication> result;
    QSet<QString> taken;
    // Ids without a usable entry are passed over, as the lists may name applications that are not
    // installed.
    const auto take = [&](const QString& id) {
        if (taken.contains(id) || !entries.contains(id))
            return;
        taken.insert(id);
        result.push_back(entries.value(id).application);
    };
    QList<QHash<QString, Group>> lists;
    for (const QString& file : mimeAppsLists())
        lists << readKeyFile(file);
    for (const QString& type : types) {
        QSet<QString> removed;
        // All lists are read for defaults before any is read for additions, so a default in the
        // last list still ranks above an addition in the first.
        for (const auto& list : lists)
            for (const QString& id :
                 listValue(list.value(QStringLiteral("Default Applications")).value(type)))
                take(id);
        // A list's removals hold for it and the lists after it.
        for (const auto& list : lists) {
            // Removals go in before the additions of the same list, so an id that a list both
            // removes and adds is not taken from it. What an earlier list has added stays.
            for (const QString& id :
                 listValue(list.value(QStringLiteral("Removed Associations")).value(type)))
                removed.insert(id);
            for (const QString& id : listValue(list.value(QStringLiteral("Added Associations")).value(type)))
                if (!removed.contains(id))
                    take(id);
        }
        // By now `removed` holds the removals of all lists for this type, so any of them can stop
        // an entry's own claim to it.
        for (const QString& id : order)
            if (!removed.contains(id) && entries.value(id).mimeTypes.contains(type))
                take(id);
    }
    return result;
}

// Returns the program followed by its arguments. The escapes of the entry file are undone before
// the quoting, as the quotes lie inside the escaped value. Field codes are filled in after
// splitting, so a path with spaces stays one argument: "viewer --open %f" with "/tmp/my file.txt"
// gives three.
Result<QStringList> argumentsForFile(const DesktopApplication& application, const QString& filePath) {
    const std::optional<QStringList> split = splitExec(unescapedValue(application.exec));
    if (!split || split->isEmpty())
        return Error::withDescription(kDesktopApplicationsErrorDomain, 1,
                                      QStringLiteral("The application's command line cannot be read."));
    const QString url = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded);
    QStringList arguments;
    bool namedFile = false;
    for (const QString& argument : *split) {
        // The list codes %F and %U are treated like %f and %u, as there is only one file to pass.
        if (argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U") {
            arguments << (argument.at(1).toLower() == u'u' ? url : filePath);
            namedFile = true;
            continue;
        }
        if (argument == u"%i" || argument == u"%c" || argument == u"%k")
            continue;
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            // A "%" at the very end has no code after it and is kept as it is.
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            // Reading both characters at once keeps the second "%" from starting a code: "50%%"
            // becomes "50%".
            if (code == u'%') {
                expanded += u'%';
            } else if (code == u'f' || code == u'F') {
                expanded += filePath;
                namedFile = true;
            } else if (code == u'u' || code == u'U') {
                expanded += url;
                namedFile = true;
            } else if (code == u'c') {
                expanded += application.name;
            } else if (code == u'k') {
                expanded += application.entryPath;
            }
            // Other and deprecated field codes drop out.
        }
        // An argument that held nothing but dropped codes disappears. The first one is kept even
        // when empty, so that the test below refuses the line; otherwise the next argument would
        // be taken for the program.
        if (!expanded.isEmpty() || arguments.isEmpty())
            arguments << expanded;
    }
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return Error::withDescription(kDesktopApplicationsErrorDomain, 1,
                                      QStringLiteral("The application's command line cannot be read."));
    // An Exec line that names no file would start the application without it, so the path is added
    // at the end.
    if (!namedFile)
        arguments << filePath;
    return arguments;
}

Status openFile(const DesktopApplication& application, const QString& filePath) {
    auto arguments = argumentsForFile(application, filePath);
    if (!arguments)
        return arguments.error();
    QStringList list = *arguments;
    QString program = list.takeFirst();
    // A bare name is looked up in PATH. If it is not found the result is empty, which the next
    // test turns into an error.
    if (!QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return Error::withDescription(kDesktopApplicationsErrorDomain, 2,
                                      QStringLiteral("The application could not be started."));
    // What the program writes is its own: none of it goes to this application's output.
    QProcess process;
    process.setProgram(program);
    process.setArguments(list);
    process.setWorkingDirectory(QFileInfo(filePath).path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The detached program goes on after `process` is destroyed and after this application ends.
    // Success means only that it was started, not that it could open the file.
    if (!process.startDetached())
        return Error::withDescription(kDesktopApplicationsErrorDomain, 2,
                                      QStringLiteral("The application could not be started."));
    return {};
}

} // namespace DesktopApplications

} // namespace fnd
