// The artwork table: every image name the screens use, names made at run time included, with where
// its picture comes from, its size in points and, for one-colour icons, the palette colour it is drawn
// in. `Image::imageNamed` renders a name of the table from it.
//
// The table is the file "images/artwork.tsv" of the bundle's resources folder, read once per
// folder: one entry a line, four columns separated by tabs (a line starting with "#" is a comment; a
// malformed line is left out with a warning):
//
//   name       size     source                    tint
//   ico_add    28x28    theme:list-add            AppPrimaryActionColor
//   ico_plus   22x22    file:ico_plus@2x.png
//
// - name: as the screens ask for it. "<w>" and "<h>" in a name stand for whole numbers of pixels and
//   the size is then "<w>x<h>px": the picture has those pixels at the screen's scale (the
//   activation screen's backgrounds, named for the screen they fill).
// - size: points, "<width>x<height>". A picture is drawn at its size times the screen's scale.
// - source: "theme:" and icon names of the freedesktop icon naming scheme, separated by commas
//   (the first one a theme has wins); or "file:" and a file of the resources' images folder: a PNG
//   drawn at "@<s>x" pixels per point (its size must be the entry's), or an SVG drawn at the size.
// - tint: empty, or the name of the palette colour the picture is drawn in, its alpha kept. The
//   toolkit gives the colours (setArtworkTintColors, installed by ui/toolkit's palette when its
//   library loads); a tint with no colour draws the picture as it is, with a warning.
//
// Theme icons come from the desktop's icon theme first and, where it has no such icon, from the
// theme the project installs (`kInstalledIconTheme`, Debian's breeze-icon-theme): Qt's look-up
// (QIcon::fromTheme) in QIcon::themeName(), then in the fallback theme. Once, before its first theme
// icon, the table makes sure that Qt searches the desktop's icon folders ($XDG_DATA_HOME and
// $XDG_DATA_DIRS), that a theme is named (the installed one where the platform names none, or only
// "hicolor") and that a fallback theme is set (the installed one, unless one is set already). Tests
// pin both to the installed theme, so that their pictures do not depend on the machine. A tinted
// icon is looked up in its "-symbolic" form first (one-colour in GNOME-style themes); Qt's look-up
// reduces that name to the plain one in a theme without it. Theme icons need the application object
// of a GUI (QGuiApplication): without one they are null, with a warning.
// Everything here is thread-safe.
#pragma once

#include "platform/ui/Image.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

inline constexpr auto kInstalledIconTheme = u"breeze";

struct ArtworkEntry {
    enum class Source { Theme, File };

    QString name;
    // Points; for an entry sized by its name, empty.
    QSizeF size;
    bool sizedByName = false;
    Source source = Source::File;
    // Source::Theme: the icon names, in the order tried.
    QStringList iconNames;
    // Source::File: the file in the resources' images folder.
    QString file;
    // The palette colour's name, or empty.
    QString tint;
};

using ArtworkEntries = std::vector<ArtworkEntry>;

// The table of the bundle's resources folder as it is now (empty when the folder has none).
std::shared_ptr<const ArtworkEntries> artworkTable();
// The entry for the name: its own, or the one whose "<w>"/"<h>" pattern it matches (the entry then
// carries the name and its size in points at the scale). A name ending in ".png" that has no entry
// of its own is looked up without the extension.
std::optional<ArtworkEntry> artworkEntryForName(const QString& name, double scale);
// The entry's picture at the scale (pixels per point): exactly the entry's size in points, or null
// when its source has no picture (with a warning).
Image renderArtwork(const ArtworkEntry& entry, double scale);
// The icon themes that theme icons come from now, "<desktop's>,<fallback>" (empty without a GUI
// application); set up as said above on the first call.
QString artworkIconThemes();
// A warning that the name has no picture, with the reason: once per name for the process.
void logMissingArtworkOnce(const QString& name, const QString& why);

// The palette colour of a tint name (invalid for a name it does not know).
using ArtworkTintColors = QColor (*)(const QString& name);
void setArtworkTintColors(ArtworkTintColors colors);
QColor artworkTintColor(const QString& name);

} // namespace ui
