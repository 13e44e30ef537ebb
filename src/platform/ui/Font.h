// A font by face name and size in points, as the screens name them.
//
// The faces the application is designed in ("HelveticaNeue", "HelveticaNeue-Light",
// "HelveticaNeue-Medium", "HelveticaNeue-Bold", and their italics) are not on Debian: FontFaces
// maps each to a metric-compatible free face (TeX Gyre Heros, else Nimbus Sans, else Liberation
// Sans) at the nearest weight, in this one place. The system font maps to the same family. Other
// names are looked up as family names; a name no installed family answers gives a null font.
//
// Sizes are in points (1 point = 1 logical pixel); metrics are in points too, the descender
// negative as on the mobile platform. Fonts are values; measure on the main thread.
//
// A font made for a type category of the text-size scale carries the category's name and the
// category's size at the default text size (withTypeCategory; the scale's operations set them), so
// that what shows can be checked against the text-size setting. A size set by hand (fontWithSize)
// is a fixed size: the new font carries no category. The category takes no part in equality.
#pragma once

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>

namespace ui {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

class Font {
public:
    // The system font at 17 points.
    Font();

    static Font fontWithName(const QString& name, double size);
    static Font systemFontOfSize(double size, FontWeight weight = FontWeight::Regular);
    static Font boldSystemFontOfSize(double size) { return systemFontOfSize(size, FontWeight::Bold); }
    static Font italicSystemFontOfSize(double size);

    bool isNull() const { return null_; }
    QString fontName() const { return name_; }
    QString familyName() const;
    double pointSize() const { return size_; }
    Font fontWithSize(double size) const;
    bool isBold() const;
    bool isItalic() const { return qfont_.italic(); }
    // The same face with the bold trait set (or cleared); the type category stays.
    Font withBoldTrait(bool bold) const;
    // The type category the font was made for (empty: a fixed size), and that category's size at
    // the default text size (0 without a category).
    QString typeCategory() const { return typeCategory_; }
    double typeCategoryDefaultSize() const { return typeCategoryDefaultSize_; }
    // The same font marked as made for the category (an empty category: as a fixed size).
    Font withTypeCategory(const QString& category, double defaultSize) const;

    double lineHeight() const;
    double ascender() const;
    double descender() const;
    double leading() const;
    double capHeight() const;
    double xHeight() const;

    const QFont& qfont() const { return qfont_; }
    QFontMetricsF metrics() const { return QFontMetricsF(qfont_); }

    bool operator==(const Font& other) const {
        return name_ == other.name_ && size_ == other.size_ && null_ == other.null_;
    }

private:
    Font(QString name, double size, QFont qfont);

    QString name_;
    double size_ = 17;
    QFont qfont_;
    QString typeCategory_;
    double typeCategoryDefaultSize_ = 0;
    bool null_ = false;
};

// The mapping of design face names to installed faces.
namespace FontFaces {
// The families tried for "HelveticaNeue" and the system font, best first.
QStringList sansFamilies();
// The Qt font for a face name at a size in points; `known` tells whether the name was mapped.
QFont qfontForFace(const QString& name, double pointSize, bool* known = nullptr);
// Qt point size for a size in our points (1 point = 1 logical pixel).
double qtPointSize(double points);
} // namespace FontFaces

} // namespace ui
