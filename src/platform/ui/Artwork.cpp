/*
 * Turns an image name into a picture: the name is looked up in a parsed table, and the entry found
 * is rendered from an icon theme or a file, then coloured with its tint. Parsed tables are cached
 * for the life of the process by file path and are not changed afterwards, so readers share them
 * without holding the lock. Icon look-ups run one at a time under a separate mutex, after the
 * search paths and theme names have been set up. A source that yields no picture ends in a null
 * image and a warning logged once per name.
 */
#include "platform/ui/Artwork.h"

#include "platform/foundation/Bundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <atomic>
#include <cmath>

namespace ui {

namespace {

// One folder's table: the entries, the index of the plain names and the patterns of the names sized by
// their numbers.
struct Table {
    // The index and the patterns store positions in this vector, so an entry must not be moved or
    // removed once it is in.
    ArtworkEntries entries;
    QHash<QString, size_t> index;
    // Tried in the order of the file, after the plain names; the first match decides.
    std::vector<std::pair<QRegularExpression, size_t>> patterns;
};

struct Tables {
    // Guards the map only: the tables it points to are const and are read without it.
    QMutex mutex;
    QHash<QString, std::shared_ptr<const Table>> byFile;
};

Tables& tables() {
    static Tables cache;
    return cache;
}

// Worked out on each call, so a change of resources folder leads the next look-up to that folder's
// own table.
QString tablePath() {
    return QDir(fnd::Bundle::mainBundle().resourcePath()).filePath(QStringLiteral("images/artwork.tsv"));
}

std::optional<QSizeF> parseSize(const QString& text) {
    // Nothing may surround the two numbers: 28x28 and 22.5x30 pass, while a sign, a space or a
    // unit fails.
    static const QRegularExpression size(QStringLiteral("^(\\d+(?:\\.\\d+)?)x(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QSizeF points(match.captured(1).toDouble(), match.captured(2).toDouble());
    // 0x28 matches the expression but has no area, so it is refused here.
    if (points.isEmpty())
        return std::nullopt;
    return points;
}

// The entry of one line, or nothing (with the reason).
std::optional<ArtworkEntry> parseLine(const QString& line, QString* why) {
    // A run of tabs counts as one separator, so columns can be lined up with extra tabs, but a
    // middle column cannot be left empty.
    static const QRegularExpression tabs(QStringLiteral("\\t+"));
    const QStringList columns = line.split(tabs);
    if (columns.size() < 3 || columns.size() > 4) {
        *why = QStringLiteral("expected name, size, source and an optional tint");
        return std::nullopt;
    }
    ArtworkEntry entry;
    entry.name = columns[0];
    // Both placeholders are needed; a name with just one of them counts as a plain name and must
    // give a size in points.
    const bool pattern = entry.name.contains(u"<w>") && entry.name.contains(u"<h>");
    if (pattern) {
        if (columns[1] != u"<w>x<h>px") {
            *why = QStringLiteral("a name with <w> and <h> has the size <w>x<h>px");
            return std::nullopt;
        }
        // The size stays empty here; artworkEntryForName fills it in from the numbers in the
        // requested name.
        entry.sizedByName = true;
    } else if (const auto size = parseSize(columns[1])) {
        entry.size = *size;
    } else {
        *why = QStringLiteral("the size is <width>x<height> in points");
        return std::nullopt;
    }
    const QString& source = columns[2];
    if (source.startsWith(u"theme:")) {
        entry.source = ArtworkEntry::Source::Theme;
        entry.iconNames = source.mid(6).split(u',', Qt::SkipEmptyParts);
    } else if (source.startsWith(u"file:")) {
        entry.source = ArtworkEntry::Source::File;
        entry.file = source.mid(5);
    }
    // A source with neither prefix is still of the File kind with an empty file name, so this test
    // refuses it too. A slash is refused because the file must lie directly in the images folder.
    if (entry.source == ArtworkEntry::Source::Theme ? entry.iconNames.isEmpty()
                                                    : (entry.file.isEmpty() || entry.file.contains(u'/'))) {
        *why = QStringLiteral("the source is theme:<icon names> or file:<file of the images folder>");
        return std::nullopt;
    }
    if (columns.size() == 4)
        entry.tint = columns[3];
    return entry;
}

// A file that cannot be opened gives an empty table rather than null. currentTable caches that
// result as well, so the path is not tried again.
std::shared_ptr<const Table> readTable(const QString& path) {
    auto table = std::make_shared<Table>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    int number = 0;
    while (!file.atEnd()) {
        // Blank and comment lines are counted too, so that the number in a warning is the line's
        // number in the file.
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QString why;
        std::optional<ArtworkEntry> entry = parseLine(line, &why);
        if (!entry) {
            qWarning("Artwork table %s, line %d: %s; the line is left out", qUtf8Printable(path), number,
                     qUtf8Printable(why));
            continue;
        }
        // The position the entry will have after push_back. A duplicate name leaves the loop
        // before anything is stored, which keeps the positions and the vector in step.
        const size_t at = table->entries.size();
        if (entry->sizedByName) {
            // Escaping comes first so that dots and the like in the name match literally. It also
            // escapes the placeholders, hence the search for their escaped form. For bg_<w>x<h>
            // the result matches the whole of bg_750x1334 and captures 750 and 1334.
            QString expression = QRegularExpression::escape(entry->name);
            expression.replace(QRegularExpression::escape(QStringLiteral("<w>")),
                               QStringLiteral("(?<w>\\d+)"));
            expression.replace(QRegularExpression::escape(QStringLiteral("<h>")),
                               QStringLiteral("(?<h>\\d+)"));
            table->patterns.emplace_back(QRegularExpression(u'^' + expression + u'$'), at);
        } else if (table->index.contains(entry->name)) {
            qWarning("Artwork table %s, line %d: %s is named twice; the later line is left out",
                     qUtf8Printable(path), number, qUtf8Printable(entry->name));
            continue;
        } else {
            table->index.insert(entry->name, at);
        }
        table->entries.push_back(std::move(*entry));
    }
    return table;
}

std::shared_ptr<const Table> currentTable() {
    const QString path = tablePath();
    Tables& cache = tables();
    // Held while the file is read, so two threads asking for a new path do not both parse it and
    // repeat its warnings.
    const QMutexLocker lock(&cache.mutex);
    auto& table = cache.byFile[path];
    if (!table)
        table = readTable(path);
    return table;
}

// Null until setArtworkTintColors is called; atomic so that it can be set while other threads
// render.
std::atomic<ArtworkTintColors> gTintColors{nullptr};

struct Warned {
    QMutex mutex;
    QSet<QString> names;
};

Warned& warned() {
    static Warned set;
    return set;
}

// Qt's icon look-up reads the loader's state, which is not guarded: one look-up at a time.
QMutex& iconMutex() {
    static QMutex mutex;
    return mutex;
}

// The desktop's icon folders: $XDG_DATA_HOME/icons, ~/.icons, then each $XDG_DATA_DIRS folder's
// "icons" (the defaults of the XDG base directory rules when unset).
QStringList desktopIconFolders() {
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::home().filePath(QStringLiteral(".local/share"));
    folders << QDir(home).filePath(QStringLiteral("icons"))
            << QDir::home().filePath(QStringLiteral(".icons"));
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders << QDir(dir).filePath(QStringLiteral("icons"));
    return folders;
}

// Once for the process; call with iconMutex() held, in a GUI application.
void prepareIconThemes() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QStringList paths = QIcon::themeSearchPaths();
    bool added = false;
    for (const QString& folder : desktopIconFolders()) {
        // Appended after the paths Qt already has, which therefore keep their precedence.
        if (!paths.contains(folder) && QFileInfo(folder).isDir()) {
            paths << folder;
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
    const QString installed = QString::fromUtf16(kInstalledIconTheme);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
        QIcon::setThemeName(installed);
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor")
        QIcon::setFallbackThemeName(installed);
}

// Also false when there is no application object at all, since the cast of a null pointer is null.
bool guiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Rounds to the nearest pixel: 15 points at a scale of 1.5 are 22.5 pixels and become 23.
QSize pixelSize(const QSizeF& points, double scale) {
    return {int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale))};
}

// The picture centred on a transparent canvas of exactly `pixels`, scaled to fit it whole.
QImage fitted(const QImage& picture, const QSize& pixels) {
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared even before the early return.
    canvas.fill(Qt::transparent);
    if (picture.isNull() || pixels.isEmpty())
        return canvas;
    // A 48x24 picture on a 64x64 canvas grows to 64x32 and is drawn 16 pixels from the top.
    QSizeF target = QSizeF(picture.size()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    const QRectF rect(QPointF((pixels.width() - target.width()) / 2, (pixels.height() - target.height()) / 2),
                      target);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, picture);
    return canvas;
}

QImage themeIcon(const ArtworkEntry& entry, const QSize& pixels) {
    const QMutexLocker lock(&iconMutex());
    prepareIconThemes();
    for (const QString& name : entry.iconNames) {
        QStringList tried;
        // Both forms of one name are tried before the next name, so the order of the names
        // outranks the symbolic form.
        if (!entry.tint.isEmpty() && !name.endsWith(u"-symbolic"))
            tried << name + QStringLiteral("-symbolic");
        tried << name;
        for (const QString& candidate : tried) {
            const QIcon icon = QIcon::fromTheme(candidate);
            if (icon.isNull())
                continue;
            // Icons are asked for as squares of the shorter side. For 80x56 pixels that is 56x56,
            // which fitted() centres with 12 transparent pixels left and right.
            const int side = std::min(pixels.width(), pixels.height());
            // The ratio of 1.0 makes the side count real pixels, whatever the screen's own ratio
            // is.
            const QImage picture = icon.pixmap(QSize(side, side), 1.0).toImage();
            if (!picture.isNull())
                return fitted(picture, pixels);
        }
    }
    return {};
}

QImage svgFile(const QString& path, const QSize& pixels) {
    QImageReader reader(path, "svg");
    // Set before reading, so the drawing is rendered at the final resolution instead of being
    // enlarged as a bitmap.
    reader.setScaledSize(pixels);
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    return picture.size() == pixels ? picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                    : fitted(picture, pixels);
}

} // namespace

std::shared_ptr<const ArtworkEntries> artworkTable() {
    std::shared_ptr<const Table> table = currentTable();
    // Points at the entries but shares ownership of the whole table, which thus lives as long as
    // the caller holds the result.
    return std::shared_ptr<const ArtworkEntries>(table, &table->entries);
}

std::optional<ArtworkEntry> artworkEntryForName(const QString& name, double scale) {
    if (name.isEmpty())
        return std::nullopt;
    const std::shared_ptr<const Table> table = currentTable();
    // The exact name wins over the one without .png, and both win over the patterns, which are
    // matched against the full name.
    auto found = table->index.constFind(name);
    if (found == table->index.cend() && name.endsWith(u".png"))
        found = table->index.constFind(name.chopped(4));
    if (found != table->index.cend())
        return table->entries[*found];
    for (const auto& [pattern, at] : table->patterns) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const double w = match.captured(u"w").toDouble();
        const double h = match.captured(u"h").toDouble();
        // Bounds the canvas that a requested name can ask for. A matching name outside 1 to 16384
        // ends the search; later patterns are not tried.
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || scale <= 0)
            return std::nullopt;
        // A copy, since the cached table is shared. 750 and 1334 at a scale of 2 give 375x667
        // points, which renderArtwork turns back into 750x1334 pixels.
        ArtworkEntry entry = table->entries[at];
        entry.name = name;
        entry.size = QSizeF(w / scale, h / scale);
        return entry;
    }
    return std::nullopt;
}

Image renderArtwork(const ArtworkEntry& entry, double scale) {
    // Returns null without a warning. This includes a pattern entry taken straight from
    // artworkTable(), whose size is still empty.
    if (scale <= 0 || entry.size.isEmpty())
        return {};
    const QSize pixels = pixelSize(entry.size, scale);
    Image image;
    QString why;
    if (entry.source == ArtworkEntry::Source::Theme) {
        if (!guiApplication()) {
            why = QStringLiteral("theme icons need a GUI application");
        } else {
            const QImage picture = themeIcon(entry, pixels);
            if (picture.isNull())
                why = QStringLiteral("no icon theme has ") + entry.iconNames.join(u", ");
            else
                image = Image(picture, scale);
        }
    } else {
        const QFileInfo info(entry.file);
        const QString path = fnd::Bundle::mainBundle().pathForResource(
            QStringLiteral("images/") + info.completeBaseName(), info.suffix());
        if (info.suffix() == u"svg") {
            const QImage picture = path.isEmpty() ? QImage() : svgFile(path, pixels);
            if (!picture.isNull())
                image = Image(picture, scale);
        } else {
            // Bitmaps are not resampled: the file's own density gives the size in points, so 44x44
            // pixels at @2x are 22x22 points. Without a mark the density is 1.
            double fileScale = 1;
            static const QRegularExpression density(QStringLiteral("@(\\d)x"));
            if (const auto match = density.match(info.completeBaseName()); match.hasMatch())
                fileScale = match.captured(1).toDouble();
            const QImage picture = path.isEmpty() ? QImage() : QImage(path);
            if (!picture.isNull())
                image = Image(picture, fileScale);
        }
        if (image.isNull())
            why = QStringLiteral("the file images/") + entry.file + QStringLiteral(" cannot be read");
    }
    if (image.isNull()) {
        logMissingArtworkOnce(entry.name, why);
        return {};
    }
    // Tinting comes last and cannot lose the picture: an unknown colour leaves it untinted.
    if (!entry.tint.isEmpty()) {
        const QColor color = artworkTintColor(entry.tint);
        if (color.isValid())
            image = image.tinted(color);
        else
            logMissingArtworkOnce(entry.name, QStringLiteral("the palette has no colour ") + entry.tint);
    }
    return image;
}

QString artworkIconThemes() {
    if (!guiApplication())
        return {};
    const QMutexLocker lock(&iconMutex());
    prepareIconThemes();
    return QIcon::themeName() + u',' + QIcon::fallbackThemeName();
}

void logMissingArtworkOnce(const QString& name, const QString& why) {
    Warned& set = warned();
    {
        // Released before the warning is written, so a message handler that ends up here again
        // does not deadlock. Only the name is remembered, so a second reason for the same name is
        // not logged.
        const QMutexLocker lock(&set.mutex);
        if (set.names.contains(name))
            return;
        set.names.insert(name);
    }
    qWarning("Image %s has no artwork: %s", qUtf8Printable(name), qUtf8Printable(why));
}

void setArtworkTintColors(ArtworkTintColors colors) {
    gTintColors.store(colors);
}

QColor artworkTintColor(const QString& name) {
    // Loaded once, so that the pointer tested is the pointer called.
    const ArtworkTintColors colors = gTintColors.load();
    return colors ? colors(name) : QColor();
}

} // namespace ui
