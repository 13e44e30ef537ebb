/*
 * Turns face names and sizes in logical pixels into Qt fonts, wrapped as Font values. A name is
 * first looked up in a fixed table, which gives weight and slant in a shared list of sans
 * families; a name not in the table is used as a family name itself. The factories get their QFont
 * from qfontForFace, which keeps finished fonts on the main thread and builds a new one on other
 * threads. Derived fonts either go back through that path under a new name or change a copy of the
 * QFont they hold.
 */
#include "platform/ui/Font.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <cmath>

namespace ui {

namespace {
// Prefix of the system face names. The names systemFontOfSize builds from it must be keys of the
// table in faceFor; a suffix missing there would be taken as the name of an installed family.
const QString kSystemFace = QStringLiteral(".SFUIText");

struct Face {
    QFont::Weight weight;
    bool italic;
};

// Design face name -> weight and slant in the sans family.
bool faceFor(const QString& name, Face* face) {
    static const QHash<QString, Face> faces = {
        {QStringLiteral("HelveticaNeue"), {QFont::Normal, false}},
        {QStringLiteral("HelveticaNeue-Italic"), {QFont::Normal, true}},
        {QStringLiteral("HelveticaNeue-UltraLight"), {QFont::ExtraLight, false}},
        {QStringLiteral("HelveticaNeue-Thin"), {QFont::Thin, false}},
        {QStringLiteral("HelveticaNeue-Light"), {QFont::Light, false}},
        {QStringLiteral("HelveticaNeue-LightItalic"), {QFont::Light, true}},
        {QStringLiteral("HelveticaNeue-Medium"), {QFont::Medium, false}},
        {QStringLiteral("HelveticaNeue-MediumItalic"), {QFont::Medium, true}},
        {QStringLiteral("HelveticaNeue-Bold"), {QFont::Bold, false}},
        {QStringLiteral("HelveticaNeue-BoldItalic"), {QFont::Bold, true}},
        {QStringLiteral("HelveticaNeue-CondensedBold"), {QFont::Bold, false}},
        {QStringLiteral("Helvetica"), {QFont::Normal, false}},
        {QStringLiteral("Helvetica-Bold"), {QFont::Bold, false}},
        {kSystemFace, {QFont::Normal, false}},
        {kSystemFace + QStringLiteral("-Light"), {QFont::Light, false}},
        {kSystemFace + QStringLiteral("-Medium"), {QFont::Medium, false}},
        {kSystemFace + QStringLiteral("-Semibold"), {QFont::DemiBold, false}},
        {kSystemFace + QStringLiteral("-Bold"), {QFont::Bold, false}},
        {kSystemFace + QStringLiteral("-Italic"), {QFont::Normal, true}},
    };
    // On a miss `*face` is left as it was, so callers must go by the return value.
    auto it = faces.find(name);
    if (it == faces.end())
        return false;
    *face = it.value();
    return true;
}

// Goes by the prefix alone: "HelveticaNeue-Medium" gives "HelveticaNeue-Bold" when bold is set and
// "HelveticaNeue" when cleared. Other names come back unchanged, which tells withBoldTrait to set
// the weight on the QFont instead.
QString boldNameFor(const QString& name, bool bold) {
    if (name.startsWith(kSystemFace))
        return bold ? kSystemFace + QStringLiteral("-Bold") : kSystemFace;
    if (name.startsWith(u"HelveticaNeue"))
        return bold ? QStringLiteral("HelveticaNeue-Bold") : QStringLiteral("HelveticaNeue");
    return name;
}
} // namespace

namespace FontFaces {

QStringList sansFamilies() {
    return {QStringLiteral("TeX Gyre Heros"), QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans L"),
            QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
}

// Qt turns point sizes into pixels by the screen's logical DPI, so that factor is taken out here.
// At 96 DPI, 16 points become 16 * 72 / 96 = 12 Qt points, which Qt draws 16 pixels high. Without
// a screen 96 DPI is assumed.
double qtPointSize(double points) {
    double dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return points * 72.0 / dpi;
}

namespace {

QFont makeQFontForFace(const QString& name, double qtSize, bool mapped, const Face& face) {
    QFont font;
    if (mapped) {
        font.setFamilies(sansFamilies());
        font.setWeight(face.weight);
        font.setItalic(face.italic);
    } else {
        font.setFamilies({name});
    }
    font.setPointSizeF(qtSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The fonts made on the main thread, by face name and Qt point size. A copy of a kept font shares
// its font engine, which Qt resolves once per font object (a font made afresh looks its engine up
// again at its first measurement, the costliest part of a screen's first layout). The application's
// default font, which a new QFont starts from, is part of what is kept: when it changes, the fonts
// are made again.
struct MadeFonts {
    QFont base;
    QHash<QPair<QString, double>, QFont> fonts;
};

// There is no lock: only the main thread may use this store, which qfontForFace checks first.
MadeFonts& madeFonts() {
    static auto* made = new MadeFonts; // kept to the end: fonts outlive the application's last screen
    return *made;
}

// False while there is no application object, so fonts made that early are not kept.
bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QFont qfontForFace(const QString& name, double pointSize, bool* known) {
    Face face{QFont::Normal, false};
    const bool mapped = faceFor(name, &face);
    if (known)
        *known = mapped;
    // Qt refuses point sizes of zero or less, so the size is raised to at least 0.5 before the
    // conversion.
    const double qtSize = qtPointSize(std::max(0.5, pointSize));
    if (!onMainThread())
        return makeQFontForFace(name, qtSize, mapped, face);
    MadeFonts& made = madeFonts();
    const QFont base;
    // Reaching 512 entries empties the whole store, which bounds it when many different sizes are
    // asked for. Fonts already handed out are values and stay valid.
    if (!(made.base == base) || made.fonts.size() >= 512) {
        made.fonts.clear();
        made.base = base;
    }
    // Weight and slant follow from the name, so name and size are enough. The size is the
    // converted one: after a change of screen DPI the same request gets a new entry.
    const QPair<QString, double> key(name, qtSize);
    auto it = made.fonts.constFind(key);
    if (it == made.fonts.constEnd())
        it = made.fonts.insert(key, makeQFontForFace(name, qtSize, mapped, face));
    return *it;
}

} // namespace FontFaces

Font::Font()
    : Font(systemFontOfSize(17)) {}

Font::Font(QString name, double size, QFont qfont)
    : name_(std::move(name))
    , size_(size)
    , qfont_(std::move(qfont)) {}

Font Font::fontWithName(const QString& name, double size) {
    bool known = false;
    QFont qfont = FontFaces::qfontForFace(name, size, &known);
    // Only names outside the table are checked against the installed families, so a mapped name is
    // not null even when none of its families is installed. A null font still carries a QFont that
    // can be measured.
    if (!known && !QFontDatabase::families().contains(name)) {
        Font font(name, size, qfont);
        font.null_ = true;
        return font;
    }
    return Font(name, size, qfont);
}

Font Font::systemFontOfSize(double size, FontWeight weight) {
    QString name = kSystemFace;
    // Nine weights share five faces: Heavy and Black, for example, become the "-Bold" name, and so
    // compare equal to Bold at the same size.
    switch (weight) {
    case FontWeight::UltraLight:
    case FontWeight::Thin:
    case FontWeight::Light:
        name += QStringLiteral("-Light");
        break;
    case FontWeight::Regular:
        break;
    case FontWeight::Medium:
        name += QStringLiteral("-Medium");
        break;
    case FontWeight::Semibold:
        name += QStringLiteral("-Semibold");
        break;
    case FontWeight::Bold:
    case FontWeight::Heavy:
    case FontWeight::Black:
        name += QStringLiteral("-Bold");
        break;
    }
    return Font(name, size, FontFaces::qfontForFace(name, size));
}

Font Font::italicSystemFontOfSize(double size) {
    const QString name = kSystemFace + QStringLiteral("-Italic");
    return Font(name, size, FontFaces::qfontForFace(name, size));
}

QString Font::familyName() const {
    Face face{};
    // Answers with the design family, not with the installed family that stands in for it.
    if (faceFor(name_, &face))
        return name_.startsWith(kSystemFace) ? kSystemFace : QStringLiteral("Helvetica Neue");
    return name_;
}

Font Font::fontWithSize(double size) const {
    Font font = *this;
    font.size_ = size;
    // Only the size of the copied QFont changes, so a bold trait that withBoldTrait set on it
    // without a change of name is kept.
    font.qfont_.setPointSizeF(FontFaces::qtPointSize(std::max(0.5, size)));
    font.typeCategory_.clear();
    font.typeCategoryDefaultSize_ = 0;
    return font;
}

Font Font::withTypeCategory(const QString& category, double defaultSize) const {
    Font font = *this;
    font.typeCategory_ = category;
    font.typeCategoryDefaultSize_ = category.isEmpty() ? 0 : defaultSize;
    return font;
}

bool Font::isBold() const {
    // Semibold counts as bold, Medium does not.
    return qfont_.weight() >= QFont::DemiBold;
}

Font Font::withBoldTrait(bool bold) const {
    const QString name = boldNameFor(name_, bold);
    // A font made from the new name starts without a type category, so the category is put on
    // again.
    if (name != name_)
        return Font(name, size_, FontFaces::qfontForFace(name, size_))
            .withTypeCategory(typeCategory_, typeCategoryDefaultSize_);
    Font font = *this;
    font.qfont_.setBold(bold);
    return font;
}

double Font::lineHeight() const {
    const QFontMetricsF m = metrics();
    // With an ascent of 15, a descent of 4 and a leading of 1 the line is 20 points high.
    return m.ascent() + m.descent() + m.leading();
}

double Font::ascender() const {
    return metrics().ascent();
}

double Font::descender() const {
    // Qt reports the descent as a positive distance below the baseline; the sign is turned here.
    return -metrics().descent();
}

double Font::leading() const {
    return metrics().leading();
}

double Font::capHeight() const {
    return metrics().capHeight();
}

double Font::xHeight() const {
    return metrics().xHeight();
}

} // namespace ui
