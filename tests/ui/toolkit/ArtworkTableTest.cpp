// The artwork table (resources/images/artwork.tsv, read by platform/ui/Artwork): every entry renders
// at its size in points at each screen scale, in its palette colour where it names one; every image
// name written in the sources (found at the call sites that ask for images, whatever its first word,
// and among the literals that start like a table entry), and every name the toolkit makes at run
// time, has an entry; the desktop's icon theme comes first; a name with no artwork warns once;
// malformed lines are left out.
#include "ImageNameSites.h"
#include "MissingArtwork.h"
#include "ScopedEnvironment.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/Artwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/ImageViewUtils.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <map>

namespace artwork_table_test {

using namespace ui;

namespace {

// Collects Qt warnings while it lives.
class WarningCollector {
public:
    WarningCollector()
        : previous_(qInstallMessageHandler(&WarningCollector::handle)) {
        current_ = this;
    }
    ~WarningCollector() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    qsizetype count(const QString& fragment) const {
        return std::count_if(warnings_.cbegin(), warnings_.cend(),
                             [&](const QString& w) { return w.contains(fragment); });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg && current_)
            current_->warnings_ << message;
    }
    static inline WarningCollector* current_ = nullptr;
    QtMessageHandler previous_;
    QStringList warnings_;
};

struct ScaleOverride {
    explicit ScaleOverride(double scale) { Screen::mainScreen().setScale(scale); }
    ~ScaleOverride() { Screen::mainScreen().setScale(std::nullopt); }
};

// The name's entry at the screen's scale; a failure when it has none.
ArtworkEntry entryOf(const QString& name) {
    const auto entry = artworkEntryForName(name, Screen::mainScreen().scale());
    EXPECT_TRUE(entry) << "no artwork entry for " << name.toStdString();
    return entry.value_or(ArtworkEntry{});
}

// How many pixels are drawn at all (alpha over a quarter).
int drawnPixels(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            drawn += qAlpha(argb.pixel(x, y)) > 64;
    return drawn;
}

// The image of `name` is drawn, of its entry's size and, when the entry is tinted, only in the tint.
void expectArtwork(const QString& name, const Image& image) {
    const ArtworkEntry entry = entryOf(name);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_EQ(image.size(), entry.size) << name.toStdString();
    EXPECT_GT(drawnPixels(image.qimage()), 0) << name.toStdString() << " is blank";
    if (entry.tint.isEmpty())
        return;
    const QColor tint = artworkTintColor(entry.tint);
    ASSERT_TRUE(tint.isValid()) << entry.tint.toStdString();
    const QImage argb = image.qimage().convertToFormat(QImage::Format_ARGB32);
    // Within the rounding of premultiplied pixels.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) > 200)
                ASSERT_TRUE(near(qRed(pixel), tint.red()) && near(qGreen(pixel), tint.green()) &&
                            near(qBlue(pixel), tint.blue()))
                    << name.toStdString() << " at " << x << "," << y << ": " << std::hex << pixel;
        }
}

// The string literals of the sources that name images: those starting with a word that starts a
// name of the table ("ico", "img", "loading", "LaunchImage", ...) followed by a separator, or equal to
// a name of the table. Names of families that the code completes at run time (ending in "_" or
// holding "%") are returned apart.
struct SourceNames {
    std::map<QString, QString> names; // name, a file naming it
    std::map<QString, QString> stems;
};

SourceNames sourceImageNames(const ArtworkEntries& table) {
    static const QRegularExpression separators(QStringLiteral("[_\\-@.~0-9%<]"));
    QSet<QString> known;
    QSet<QString> prefixes;
    for (const ArtworkEntry& entry : table) {
        known.insert(entry.name);
        prefixes.insert(entry.name.section(separators, 0, 0));
    }
    SourceNames found;
    static const QRegularExpression literal(QStringLiteral("\"([A-Za-z][A-Za-z0-9_@~.%-]*)\""));
    QDirIterator files(QStringLiteral(VESQUOR_SOURCE_ROOT "/src"), {u"*.cpp"_qs, u"*.h"_qs}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : literal.globalMatch(text)) {
            const QString name = match.captured(1);
            const QString prefix = name.section(separators, 0, 0);
            if (!prefixes.contains(prefix) || (name == prefix && !known.contains(name)))
                continue;
            const QString where = path.mid(QStringLiteral(VESQUOR_SOURCE_ROOT).size() + 1);
            if (name.endsWith(u'_') || name.contains(u'%'))
                found.stems.emplace(name, where);
            else
                found.names.emplace(name, where);
        }
    }
    return found;
}

// The families of names the toolkit completes at run time, each checked by a case below; the
// functions whose returns are image names handed to the management library; the tables of names.
const QSet<QString> kFamilyFunctions = {
    u"smallFileTypeImageNameForExtension"_qs, u"mediumFileTypeImageNameForExtension"_qs,
    u"smallFileTypeImageNameForMimeType"_qs, u"mediumFileTypeImageNameForMimeType"_qs};
const QSet<QString> kNameFunctions = {u"appSpecificResourceFile"_qs};
const std::vector<image_name_sites::NameTable> kNameTables = {
    {u"src/ui/toolkit/ButtonUtils.cpp"_qs,
     u"IconSpec"_qs,
     u"kIconSpecs"_qs,
     {u"normal"_qs, u"highlighted"_qs, u"other"_qs}},
};

// The names asked for at the call sites of the sources.
image_name_sites::Found callSiteImageNames() {
    std::map<QString, QString> sources;
    QDirIterator files(QStringLiteral(VESQUOR_SOURCE_ROOT "/src"), {u"*.cpp"_qs, u"*.h"_qs}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sources.emplace(path.mid(QStringLiteral(VESQUOR_SOURCE_ROOT).size() + 1),
                            QString::fromUtf8(file.readAll()));
    }
    return image_name_sites::Reader(sources, kFamilyFunctions, kNameFunctions, kNameTables).read();
}

} // namespace

// Every entry, at the scales of the desktop's screens.
TEST(ArtworkTable, EveryEntryRendersAtItsSizeInItsTint) {
    const auto table = artworkTable();
    ASSERT_GT(table->size(), 200u);
    for (const double scale : {1.0, 2.0, 3.0}) {
        ScaleOverride override(scale);
        for (const ArtworkEntry& entry : *table) {
            if (entry.sizedByName)
                continue;
            expectArtwork(entry.name, Image::imageNamed(entry.name));
        }
    }
}

// Each line of the table file is an entry: none was left out as malformed or named twice.
TEST(ArtworkTable, EveryLineOfTheFileIsAnEntry) {
    QFile file(QStringLiteral(VESQUOR_SOURCE_ROOT "/resources/images/artwork.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    size_t lines = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        lines += !line.trimmed().isEmpty() && !line.startsWith('#');
    EXPECT_EQ(artworkTable()->size(), lines);
}

TEST(ArtworkTable, EveryImageNameOfTheSourcesHasArtwork) {
    const auto table = artworkTable();
    SourceNames found = sourceImageNames(*table);
    EXPECT_GT(found.names.size(), 150u);
    const image_name_sites::Found asked = callSiteImageNames();
    EXPECT_GT(asked.names.size(), 150u);
    EXPECT_TRUE(asked.unfollowed.isEmpty()) << "call sites whose image names the guard cannot follow:\n"
                                            << asked.unfollowed.join(u'\n').toStdString();
    found.names.insert(asked.names.begin(), asked.names.end());
    found.stems.insert(asked.stems.begin(), asked.stems.end());
    for (const auto& [name, where] : found.names) {
        SCOPED_TRACE(where.toStdString());
        expectArtwork(name, Image::imageNamed(name));
    }
    // The families the code completes at run time; each is checked by a case of its own below.
    const std::set<QString> families = {u"ico_filetype_"_qs, u"ico_m_filetype_"_qs, u"loading_gif%1%2"_qs,
                                        u"zulAppActivationBgImage_%1_%2"_qs};
    for (const auto& [stem, where] : found.stems)
        EXPECT_TRUE(families.contains(stem)) << stem.toStdString() << " (" << where.toStdString()
                                             << ") is a family of names that no case here checks";
}

// The call-site reader on small sources: names are found wherever an image is asked for, whatever
// their first word, through image-name parameters, locals, arrays, conditionals, concatenations,
// returns and tables; strings that never reach an image look-up are not names; an argument the reader
// cannot follow is reported.
TEST(ArtworkTable, ImageNamesAreFoundByTheirCallSites) {
    struct Case {
        const char* name;
        const char* source;
        std::set<QString> names;
        std::set<QString> stems;
        bool unfollowed;
    } cases[] = {
        {"LiteralOfAnyFirstWord",
         "void f() { button->setImage(ui::Image::imageNamed(u\"btn_probe\"_s)); }",
         {u"btn_probe"_qs},
         {},
         false},
        {"BothBranchesOfAConditional",
         "void f(bool on) { ui::Image::imageNamed(on ? QStringLiteral(\"checkmark\") : u\"ico_x\"_s); }",
         {u"checkmark"_qs, u"ico_x"_qs},
         {},
         false},
        {"ThroughAnImageNameParameter",
         "namespace { ui::Image named(const QString& name) { return ui::Image::imageNamed(name); } }\n"
         "void f() { view.setImage(named(u\"radio_on\"_s)); }",
         {u"radio_on"_qs},
         {},
         false},
        {"SecondParameterOfAHelper",
         "std::shared_ptr<ui::ImageView> icon(const char* name, const char* pressed = nullptr) {\n"
         "    return make(ui::Image::imageNamed(QLatin1String(name)),\n"
         "                pressed ? ui::Image::imageNamed(QLatin1String(pressed)) : ui::Image());\n"
         "}\n"
         "void f() { icon(\"arrow\", \"arrow_down\"); icon(\"dot\"); }",
         {u"arrow"_qs, u"arrow_down"_qs, u"dot"_qs},
         {},
         false},
        {"LocalsArraysAndConcatenations",
         "void f(int state, bool read) {\n"
         "    static const char16_t* const names[] = {nullptr, u\"state_one\", u\"state_two\"};\n"
         "    QString name;\n"
         "    switch (state) { case 1: name = QStringLiteral(\"mark\"); break; default: name = u\"plain\"_s; "
         "}\n"
         "    view.setImage(ui::Image::imageNamed(QString::fromUtf16(names[state])));\n"
         "    view.setImage(ui::Image::imageNamed(read ? name : name + u\"_unread\"_qs));\n"
         "}",
         {u"state_one"_qs, u"state_two"_qs, u"mark"_qs, u"plain"_qs, u"mark_unread"_qs, u"plain_unread"_qs},
         {},
         false},
        {"ReturnsOfANameFunctionAndAFamily",
         "QString themeImage(int id) { switch (id) { case 0: return u\"swatch_red\"_s; default: return "
         "u\"swatch_none\"_s; } }\n"
         "void f(int id, int i) {\n"
         "    ui::Image::imageNamed(themeImage(id));\n"
         "    ui::Image::imageNamed(QStringLiteral(\"spinner%1\").arg(i));\n"
         "}",
         {u"swatch_red"_qs, u"swatch_none"_qs},
         {u"spinner%1"_qs},
         false},
        {"AColumnOfADeclaredTable",
         "struct IconSpec { int kind; const char16_t* normal; const char16_t* label = nullptr; };\n"
         "const IconSpec kIconSpecs[] = {{1, u\"tool_a\", u\"Label A\"}, {2, u\"tool_b\"}};\n"
         "ui::Image named(const char16_t* name) { return ui::Image::imageNamed(QString::fromUtf16(name)); }\n"
         "void f(const IconSpec* spec) { named(spec->normal); }",
         {u"tool_a"_qs, u"tool_b"_qs},
         {},
         false},
        {"StringsThatReachNoImageLookUp",
         "// ui::Image::imageNamed(u\"in_a_comment\"_s)\n"
         "void f() { label->setText(u\"ico_looks_like_a_name\"_s); "
         "button->setTitle(QStringLiteral(\"btn\")); }\n"
         "static Image imageNamed(const QString& name);",
         {},
         {},
         false},
        {"AnArgumentTheReaderCannotFollow",
         "void f(const Row& row) { ui::Image::imageNamed(row.iconName); }",
         {},
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const image_name_sites::Found found =
            image_name_sites::Reader({{u"src/ui/toolkit/ButtonUtils.cpp"_qs, QString::fromUtf8(c.source)}},
                                     {}, {}, kNameTables)
                .read();
        std::set<QString> names, stems;
        for (const auto& [name, where] : found.names)
            names.insert(name);
        for (const auto& [stem, where] : found.stems)
            stems.insert(stem);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(stems, c.stems);
        EXPECT_EQ(!found.unfollowed.isEmpty(), c.unfollowed) << found.unfollowed.join(u'\n').toStdString();
    }
}

// The file-type icons by extension and by MIME type, small and for the attachment list: every kind
// ImageUtils tells apart, and the unknown one.
TEST(ArtworkTable, FileTypeFamilies) {
    const QStringList extensions = {u"xls"_qs,
                                    u"ai"_qs,
                                    u"mp3"_qs,
                                    u"png"_qs,
                                    u"Data"_qs,
                                    u"eml"_qs,
                                    u"doc"_qs,
                                    u"mov"_qs,
                                    u"pdf"_qs,
                                    u"ppt"_qs,
                                    u"psd"_qs,
                                    u"txt"_qs,
                                    u"zip"_qs,
                                    u"p12"_qs,
                                    u"vcf"_qs,
                                    u"jpg"_qs,
                                    u"nosuchextension"_qs};
    std::set<QString> names;
    for (const QString& extension : extensions) {
        names.insert(ImageUtils::smallFileTypeImageNameForExtension(extension));
        names.insert(ImageUtils::mediumFileTypeImageNameForExtension(extension));
        expectArtwork(ImageUtils::smallFileTypeImageNameForExtension(extension),
                      ImageUtils::imageForFileWithExtension(extension));
        expectArtwork(ImageUtils::mediumFileTypeImageNameForExtension(extension),
                      ImageUtils::attachmentRepositoryImageForFileWithExtension(extension));
    }
    std::vector<std::optional<QString>> types = {std::nullopt, u"application/x-vesquor-unknown"_qs};
    for (const char16_t* word : {u"vnd.ms-excel", u"postscript", u"audio/mpeg", u"image/png", u"message/eml",
                                 u"msword-document", u"video/mp4", u"application/pdf", u"vnd.ms-powerpoint",
                                 u"image/vnd.psd", u"text/plain", u"application/zip"})
        types.emplace_back(QString::fromUtf16(word));
    for (const auto& type : types) {
        names.insert(ImageUtils::smallFileTypeImageNameForMimeType(type));
        names.insert(ImageUtils::mediumFileTypeImageNameForMimeType(type));
        expectArtwork(ImageUtils::smallFileTypeImageNameForMimeType(type),
                      ImageUtils::imageForFileWithMimeType(type));
        expectArtwork(ImageUtils::mediumFileTypeImageNameForMimeType(type),
                      ImageUtils::attachmentRepositoryImageForFileWithMimeType(type));
    }
    // Every file-type entry of the table is one of them.
    for (const ArtworkEntry& entry : *artworkTable())
        if (entry.name.startsWith(u"ico_filetype_") || entry.name.startsWith(u"ico_m_filetype_"))
            EXPECT_TRUE(names.contains(entry.name)) << entry.name.toStdString() << " is made by no input";
}

// The state images of the image view helpers and the spinner's frames of each style.
TEST(ArtworkTable, StateImagesAndSpinnerFrames) {
    ImageView view;
    const auto expectShown = [&](const char* what) {
        EXPECT_FALSE(view.image().isNull()) << what;
        view.setImage(Image());
    };
    for (unsigned state = 0; state <= 6; ++state)
        for (const bool read : {true, false}) {
            ImageViewUtils::setMeetingImageForMeetingState(view, state, read);
            expectShown("meeting state");
        }
    for (unsigned state = 0; state <= 4; ++state) {
        ImageViewUtils::setReplyForwardImageForReplyState(view, state);
        expectShown("reply state");
    }
    for (unsigned style = 1; style <= 11; ++style) {
        ImageViewUtils::setFolderImageForFolderStyle(view, style);
        expectShown("folder style");
    }
    for (const bool read : {true, false}) {
        ImageViewUtils::setIRMImageForReadState(view, read);
        expectShown("rights-management mark");
        ImageViewUtils::setCalendarImageWithPrivateStatus(view, read);
        expectShown("calendar mark");
    }
    for (unsigned status = 0; status <= 6; ++status) {
        ImageViewUtils::setInviteeStatusImageForState(view, status);
        expectShown("invitee status");
    }
    for (const auto& frames :
         {ImageViewUtils::busyLoadingAnimationImages(), ImageViewUtils::busyWhiteLoadingAnimationImages(),
          ImageViewUtils::busySmallLoadingAnimationImages()}) {
        ASSERT_EQ(frames.size(), 4u);
        for (const Image& frame : frames) {
            EXPECT_FALSE(frame.isNull());
            EXPECT_EQ(frame.size(), frames.front().size());
        }
    }
}

// Every icon button kind: its normal image gives the button its size, and it has each state image
// its kind names.
TEST(ArtworkTable, EveryIconButtonKindHasItsImages) {
    const ButtonUtils::IconButtonKind kinds[] = {
#define VESQUOR_KIND_OF(name, kind) ButtonUtils::IconButtonKind::kind,
        VESQUOR_ICON_BUTTONS(VESQUOR_KIND_OF)
#undef VESQUOR_KIND_OF
    };
    for (const auto kind : kinds) {
        auto button = ButtonUtils::iconButton(kind, {});
        const Image normal = button->imageForState(ControlStateNormal);
        ASSERT_FALSE(normal.isNull()) << int(kind);
        EXPECT_EQ(button->frame().size(), normal.size()) << int(kind);
        EXPECT_GT(drawnPixels(normal.qimage()), 0) << int(kind);
    }
    auto today = ButtonUtils::todayButtonWithTitle(u"17"_qs, {});
    EXPECT_FALSE(today->imageForState(ControlStateNormal).isNull());
    EXPECT_FALSE(today->imageForState(ControlStateHighlighted).isNull());
}

// The activation screen's backgrounds are named for the screen's pixels (AppDelegate's
// activationScreenBgImageForScreenSize): the picture has those pixels at the screen's scale.
TEST(ArtworkTable, TheActivationBackgroundsAreSizedByTheirName) {
    for (const double scale : {1.0, 2.0, 3.0}) {
        ScaleOverride override(scale);
        for (const auto& [w, h] : {std::pair{750, 1334}, std::pair{1536, 2048}, std::pair{640, 1136}}) {
            const Image image = Image::imageNamed(u"zulAppActivationBgImage_%1_%2"_qs.arg(w).arg(h));
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.qimage().size(), QSize(w, h));
            EXPECT_EQ(image.scale(), scale);
        }
    }
    testsupport::MissingArtworkExpected outOfRange;
    EXPECT_TRUE(Image::imageNamed(u"zulAppActivationBgImage_0_10"_qs).isNull());
    EXPECT_TRUE(Image::imageNamed(u"zulAppActivationBgImage_99999_10"_qs).isNull());
}

// An icon of the desktop's theme wins over the installed theme's; a name the desktop's theme lacks
// comes from the installed one.
TEST(ArtworkTable, TheDesktopsIconThemeComesFirst) {
    QTemporaryDir icons;
    ASSERT_TRUE(icons.isValid());
    const QDir theme(icons.filePath(u"vesquor-desktop"_qs));
    ASSERT_TRUE(theme.mkpath(u"scalable/mimetypes"_qs));
    QFile index(theme.filePath(u"index.theme"_qs));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Desktop\nDirectories=scalable/mimetypes\n\n[scalable/mimetypes]\n"
                "Size=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    QFile pdf(theme.filePath(u"scalable/mimetypes/application-pdf.svg"_qs));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
              "<rect width=\"48\" height=\"48\" fill=\"#00FF00\"/></svg>");
    pdf.close();

    const QStringList paths = QIcon::themeSearchPaths();
    const QString previous = QIcon::themeName();
    QIcon::setThemeSearchPaths(paths + QStringList{icons.path()});
    QIcon::setThemeName(u"vesquor-desktop"_qs);
    const QImage fromDesktop = Image::imageNamed(u"ico_m_filetype_pdf"_qs).qimage();
    const QImage fromInstalled = Image::imageNamed(u"ico_m_filetype_zip"_qs).qimage();
    QIcon::setThemeName(previous);
    QIcon::setThemeSearchPaths(paths);

    ASSERT_FALSE(fromDesktop.isNull());
    EXPECT_EQ(fromDesktop.pixelColor(fromDesktop.rect().center()), QColor(0, 255, 0));
    ASSERT_FALSE(fromInstalled.isNull());
    EXPECT_GT(drawnPixels(fromInstalled), 0);
    EXPECT_NE(fromInstalled.pixelColor(fromInstalled.rect().center()), QColor(0, 255, 0));
    // Back on the pinned theme, the installed theme's picture again.
    EXPECT_NE(Image::imageNamed(u"ico_m_filetype_pdf"_qs).qimage(), fromDesktop);
}

// A name with no artwork is a null image and one warning however often it is asked for.
TEST(ArtworkTable, ANameWithoutArtworkWarnsOnce) {
    WarningCollector warnings;
    EXPECT_TRUE(Image::imageNamed(u"ico_vesquor_no_such_artwork"_qs).isNull());
    EXPECT_TRUE(Image::imageNamed(u"ico_vesquor_no_such_artwork"_qs).isNull());
    EXPECT_TRUE(Image::imageNamed(u"ico_vesquor_no_such_artwork"_qs).isNull());
    EXPECT_EQ(warnings.count(u"ico_vesquor_no_such_artwork"_qs), 1);
}

// A name with no artwork asked for during a case fails that case, unless the case holds a
// MissingArtworkExpected (it was made to provoke the warning); a name with artwork warns nothing.
TEST(ArtworkTable, AMissingNameFailsTheCaseThatAsksForIt) {
    EXPECT_NONFATAL_FAILURE(Image::imageNamed(u"ico_vesquor_missing_in_a_case"_qs),
                            "Image ico_vesquor_missing_in_a_case has no artwork");
    {
        testsupport::MissingArtworkExpected expected;
        EXPECT_TRUE(Image::imageNamed(u"ico_vesquor_missing_on_purpose"_qs).isNull());
    }
    EXPECT_FALSE(Image::imageNamed(u"ico_attachment"_qs).isNull());
    // The null image keeps the name it was asked by, so that a view given it can say what is missing.
    EXPECT_EQ(Image::imageNamed(u"ico_vesquor_missing_in_a_case"_qs).name(),
              u"ico_vesquor_missing_in_a_case"_qs);
}

// Lines the table cannot read are left out with a warning naming their line; the others stand.
TEST(ArtworkTable, MalformedLinesAreLeftOut) {
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    ASSERT_TRUE(QDir(resources.path()).mkpath(u"images"_qs));
    QFile table(QDir(resources.path()).filePath(u"images/artwork.tsv"_qs));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("# a comment\n"
                "good_theme\t24x24\ttheme:list-add\tAppPrimaryActionColor\n"
                "no_size\tbig\ttheme:list-add\n"
                "no_source\t24x24\tnowhere:list-add\n"
                "outside\t24x24\tfile:../secret.svg\n"
                "too_few\t24x24\n"
                "good_theme\t16x16\ttheme:list-remove\n"
                "pattern_<w>_<h>\t24x24\tfile:x.svg\n"
                "good_pattern_<w>_<h>\t<w>x<h>px\tfile:x.svg\n");
    table.close();
    testsupport::ScopedEnvironment environment({"VESQUOR_RESOURCES_DIR"});
    qputenv("VESQUOR_RESOURCES_DIR", resources.path().toUtf8());
    WarningCollector warnings;
    const auto entries = artworkTable();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(entries->at(0).name, u"good_theme"_qs);
    EXPECT_EQ(entries->at(0).size, QSizeF(24, 24));
    EXPECT_EQ(entries->at(0).iconNames, QStringList{u"list-add"_qs});
    EXPECT_EQ(entries->at(0).tint, u"AppPrimaryActionColor"_qs);
    EXPECT_TRUE(entries->at(1).sizedByName);
    for (const int line : {3, 4, 5, 6, 7, 8})
        EXPECT_EQ(warnings.count(u"line %1:"_qs.arg(line)), 1) << line;
    const auto sized = artworkEntryForName(u"good_pattern_30_60"_qs, 2);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->size, QSizeF(15, 30));
}

} // namespace artwork_table_test
