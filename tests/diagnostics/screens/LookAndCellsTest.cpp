// The tool's look (colours, fonts by idiom, the launch image by screen, the hairline), its bar
// buttons (text and image items, the Diagnose button's looks), the table conveniences, the
// credential and server-address cells (with a screenshot, "diagnostics-cells.png") and
// the index-path lists.
#include "DiagnosticsScreen.h"
#include "diagnostics/ui/EASTestBarButtonItems.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/EASTestServerAddressTextFieldCell.h"
#include "diagnostics/ui/EASTestTableExt.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SettingsCells.h"

namespace look_and_cells_test {

using namespace ui;
using namespace EASTestExt;
using diagnostics_screen::ScreenFixture;

using LookAndCells = ScreenFixture;

TEST_F(LookAndCells, ColoursAndFontsFollowTheIdiom) {
    EXPECT_EQ(easTestGenericColor(), QColor(0x85, 0xA3, 0x3F));
    EXPECT_EQ(easTestGenericDisabledColor().rgb(), QColor(0x85, 0xA3, 0x3F).rgb());
    EXPECT_NEAR(easTestGenericDisabledColor().alphaF(), 0.5, 0.001);
    EXPECT_EQ(accountSettingsTextFieldPlaceHolderTextColor(), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(settingsCellTextLabelTextColor(), QColor(0x99, 0x99, 0x99));
    EXPECT_NEAR(settingsBG().redF(), 0.965, 0.001);
    EXPECT_EQ(UIColorFromRGB(0x102030, 0.25),
              QColor::fromRgbF(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 0.25f));

    struct Case {
        UserInterfaceIdiom idiom;
        double placeholder;
        double bold;
    };
    for (const Case& c :
         {Case{UserInterfaceIdiom::Phone, 13.5, 13.5}, Case{UserInterfaceIdiom::Pad, 17, 17}}) {
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        EXPECT_DOUBLE_EQ(easTestTableViewCellClientSettingsPlaceholderFont().pointSize(), c.placeholder);
        EXPECT_DOUBLE_EQ(helveticaNeueBoldBody().pointSize(), c.bold);
        EXPECT_TRUE(helveticaNeueBoldBody().isBold());
    }
    EXPECT_EQ(easTestTableViewCellFont(), helveticaNeue17());
    EXPECT_DOUBLE_EQ(easTestWebViewCellFont().pointSize(), 16);
    EXPECT_DOUBLE_EQ(helveticaNeue13_5().pointSize(), 13.5);
}

TEST_F(LookAndCells, LaunchImageByScreenHeightOrScale) {
    struct Case {
        UserInterfaceIdiom idiom;
        QSizeF screen;
        double scale;
        const char16_t* name;
    };
    const Case cases[] = {
        {UserInterfaceIdiom::Phone, {320, 480}, 2, u"LaunchImage-700@2x.png"},
        {UserInterfaceIdiom::Phone, {320, 568}, 2, u"LaunchImage-700-568h@2x.png"},
        {UserInterfaceIdiom::Phone, {375, 667}, 2, u"LaunchImage-800-667h@2x.png"},
        {UserInterfaceIdiom::Phone, {414, 736}, 3, u"LaunchImage-800-Portrait-736h@3x.png"},
        {UserInterfaceIdiom::Phone, {375, 812}, 3, u""},
        {UserInterfaceIdiom::Pad, {768, 1024}, 2, u"LaunchImage-700-Portrait@2x~ipad.png"},
        {UserInterfaceIdiom::Pad, {768, 1024}, 1, u"LaunchImage-700-Portrait~ipad.png"},
        {UserInterfaceIdiom::Pad, {768, 1024}, 3, u""},
    };
    for (const Case& c : cases) {
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        Screen::mainScreen().setBounds(c.screen);
        Screen::mainScreen().setScale(c.scale);
        EXPECT_EQ(launchImageName(), QString::fromUtf16(c.name)) << c.screen.height() << " " << c.scale;
    }
    // The application has artwork for every name: an image where a name is given, none elsewhere.
    for (const Case& c : cases) {
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        Screen::mainScreen().setBounds(c.screen);
        Screen::mainScreen().setScale(c.scale);
        EXPECT_EQ(launchImageView()->image().isNull(), c.name[0] == u'\0')
            << c.screen.height() << " " << c.scale;
        EXPECT_EQ(launchImage().isNull(), c.name[0] == u'\0');
    }
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    Screen::mainScreen().setBounds(QSizeF(375, 667));
    Screen::mainScreen().setScale(1);
    for (const Image& image : {addButtonImage(), backButtonImage(), checkmarkImage(), discloseImage(),
                               errorImage(), browserImage(), infoButtonImage()})
        EXPECT_FALSE(image.isNull());
    EXPECT_FALSE(checkmarkImageView()->image().isNull());
    EXPECT_FALSE(errorImageView()->image().isNull());
}

// The back and disclosure images point along the reading direction: mirrored right to left, the
// others as drawn.
TEST_F(LookAndCells, DirectionalImagesAreMirroredRightToLeft) {
    struct Case {
        const char* name;
        Image (*image)();
        bool directional;
    };
    const Case cases[] = {{"back", backButtonImage, true},
                          {"disclose", discloseImage, true},
                          {"checkmark", checkmarkImage, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        const QImage leftToRight = c.image().qimage();
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
        const QImage rightToLeft = c.image().qimage();
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        ASSERT_FALSE(leftToRight.isNull());
        ASSERT_NE(leftToRight, leftToRight.mirrored(true, false)) << "the artwork is not symmetric";
        EXPECT_EQ(rightToLeft == leftToRight.mirrored(true, false), c.directional);
        EXPECT_EQ(rightToLeft == leftToRight, !c.directional);
    }
}

TEST_F(LookAndCells, HairlineIsOnePixelInTheAccentColour) {
    for (double scale : {1.0, 2.0, 3.0}) {
        Screen::mainScreen().setScale(scale);
        NavigationBar* bar = navigation->navigationBar();
        auto line = addThinHairLineView(*bar);
        EXPECT_DOUBLE_EQ(line->frame().height(), 1.0 / scale);
        EXPECT_DOUBLE_EQ(line->frame().width(), bar->frame().width());
        EXPECT_DOUBLE_EQ(line->frame().bottom(), bar->frame().height());
        EXPECT_EQ(line->backgroundColor(), easTestGenericColor());
        line->removeFromSuperview();
    }
    Screen::mainScreen().setScale(1.0);
    addThinHairLineView(*navigation->navigationBar());
    const QImage image = window->snapshot();
    const QRectF barFrame =
        navigation->navigationBar()->convertRectToView(navigation->navigationBar()->bounds(), nullptr);
    EXPECT_EQ(pixelAt(image, QPointF(200, barFrame.bottom() - 0.5)), easTestGenericColor());
}

TEST_F(LookAndCells, TextAndImageBarButtons) {
    int taps = 0;
    auto empty = tvnCreateBarButtonItemWithTitle(QString(), BarButtonItemStyle::Plain, [] {});
    auto* emptyButton = dynamic_cast<Button*>(empty->customView().get());
    ASSERT_NE(emptyButton, nullptr);
    EXPECT_EQ(emptyButton->buttonType(), ButtonType::Custom);
    EXPECT_EQ(emptyButton->titleForState(ControlStateNormal), QString());
    EXPECT_EQ(emptyButton->titleColorForState(ControlStateNormal), easTestGenericColor());
    auto item =
        tvnCreateBarButtonItemWithTitle(QStringLiteral("Close"), BarButtonItemStyle::Plain, [&] { ++taps; });
    root->navigationItem().setLeftBarButtonItem(item);
    root->navigationItem().setRightBarButtonItem(tvnCreateBarButtonItemWithTitle(
        QStringLiteral("Diagnose"), BarButtonItemStyle::Done, [&] { taps += 10; }));
    navigation->updateBars();
    window->layoutIfNeeded();
    auto* diagnose = dynamic_cast<Button*>(root->navigationItem().rightBarButtonItem()->customView().get());
    ASSERT_NE(diagnose, nullptr);
    EXPECT_GT(diagnose->frame().width(), 40); // sized to its title
    EXPECT_DOUBLE_EQ(diagnose->titleLabel()->font().pointSize(), 17);
    ASSERT_TRUE(uitest::activate(*window, QStringLiteral("Diagnose")));
    EXPECT_EQ(taps, 10);
    ASSERT_TRUE(uitest::activate(*window, QStringLiteral("Close")));
    EXPECT_EQ(taps, 11);

    // Image items need both images.
    EXPECT_EQ(tvnCreateBarButtonItemWithImage(backButtonImage(), Image(), [] {}), nullptr);
    EXPECT_EQ(tvnCreateBarButtonItemWithImage(Image(), backButtonImage(), [] {}), nullptr);
    auto back = tvnCreateBarButtonItemWithImage(backButtonImage(), checkmarkImage(), [&] { taps += 100; });
    ASSERT_NE(back, nullptr);
    auto* backButton = dynamic_cast<Button*>(back->customView().get());
    EXPECT_EQ(backButton->frame(), QRectF(QPointF(0, 0), backButtonImage().size()));
    EXPECT_EQ(backButton->imageForState(ControlStateHighlighted), checkmarkImage());
    back->setAccessibilityIdentifier(QStringLiteral("ImageItem"));
    root->navigationItem().setLeftBarButtonItem(back);
    navigation->updateBars();
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::activate(*window, QStringLiteral("ImageItem")));
    EXPECT_EQ(taps, 111);
}

TEST_F(LookAndCells, DiagnoseButtonLooksChangeOnlyOnRealChanges) {
    auto item = tvnCreateBarButtonItemWithTitle(QStringLiteral("Diagnose"), BarButtonItemStyle::Plain, {});
    auto* button = dynamic_cast<Button*>(item->customView().get());
    // A colour set in between shows whether a call touched the button.
    const QColor marker(1, 2, 3);
    disableDiagnosticButton(*item);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(button->titleColorForState(ControlStateNormal), easTestGenericDisabledColor());
    button->setTitleColor(marker);
    disableDiagnosticButton(*item);
    EXPECT_EQ(button->titleColorForState(ControlStateNormal), marker);
    enableDiagnosticButton(*item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(button->titleColorForState(ControlStateNormal), easTestGenericColor());
    button->setTitleColor(marker);
    enableDiagnosticButton(*item);
    EXPECT_EQ(button->titleColorForState(ControlStateNormal), marker);
}

// A table of credential cells and server-address rows, as the main screen builds them.
class CellsScreen : public TableViewController {
public:
    CellsScreen()
        : TableViewController(TableViewStyle::Grouped) {}
    QStringList servers{QStringLiteral("mail.example.test"),
                        QStringLiteral("alice@example.test"),
                        QString(),
                        QStringLiteral("row 4"),
                        QStringLiteral("row 5"),
                        QStringLiteral("row 6"),
                        QStringLiteral("row 7"),
                        QStringLiteral("row 8"),
                        QStringLiteral("row 9"),
                        QStringLiteral("row 10"),
                        QStringLiteral("row 11"),
                        QStringLiteral("row 12"),
                        QStringLiteral("row 13"),
                        QStringLiteral("row 14"),
                        QStringLiteral("row 15")};
    std::vector<std::shared_ptr<TableViewCell>> credentials;

    void viewDidLoad() override {
        credentials = {allocTextFieldCellWithTitle(QStringLiteral("Username"), QStringLiteral("Required"),
                                                   QStringLiteral("alice"), helveticaNeue17(), 110, {}),
                       allocTextFieldCellWithTitle(QStringLiteral("Password"), QStringLiteral("Required"),
                                                   QString(), helveticaNeue17(), 110, {})};
    }
    qsizetype numberOfSectionsInTableView(TableView&) override { return 2; }
    qsizetype numberOfRowsInSection(TableView&, qsizetype section) override {
        return section == 0 ? qsizetype(credentials.size()) : servers.size();
    }
    QString titleForHeaderInSection(TableView&, qsizetype section) override {
        return section == 0 ? QStringLiteral("CREDENTIALS") : QStringLiteral("SERVERS");
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        if (indexPath.section == 0)
            return credentials[size_t(indexPath.row)];
        return std::make_shared<EASTestServerAddressTextFieldCell>(
            QString(), servers[indexPath.row], QStringLiteral("Server or e-mail address"), helveticaNeue17());
    }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle,
                            const IndexPath& indexPath) override {
        servers.removeAt(indexPath.row);
        (void)table;
    }
};

TEST_F(LookAndCells, CellsTableConveniencesAndScreenshot) {
    auto screen = std::make_shared<CellsScreen>();
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    TableView& table = *screen->tableView();

    auto* credential = dynamic_cast<TextFieldCell*>(table.cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(credential, nullptr);
    EXPECT_EQ(credential->titleLabel()->text(), u"Username");
    EXPECT_EQ(credential->titleLabel()->textColor(), settingsCellTextLabelTextColor());
    EXPECT_EQ(credential->textField()->returnKeyType(), ReturnKeyType::Next);
    EXPECT_EQ(credential->textField()->autocorrectionType(), TextAutocorrectionType::No);
    EXPECT_EQ(credential->textField()->attributedPlaceholder().runs().front().attributes.foregroundColor,
              accountSettingsTextFieldPlaceHolderTextColor());
    EXPECT_DOUBLE_EQ(credential->textFieldColumn(), 110);
    EXPECT_DOUBLE_EQ(credential->titleLabelLeftMargin(), 20);
    EXPECT_DOUBLE_EQ(credential->gapBetweenTitleLableAndTextField(), 20);

    auto* server = dynamic_cast<EASTestServerAddressTextFieldCell*>(table.cellForRowAtIndexPath({1, 1}));
    ASSERT_NE(server, nullptr);
    const QRectF content = server->contentView()->bounds();
    EXPECT_EQ(server->textField()->frame(), QRectF(20, 0, content.width() - 40, content.height()));
    EXPECT_EQ(textFieldAtIndexPath(table, {1, 1}), server->textField());
    EXPECT_EQ(textFieldAtIndexPath(table, {1, 1})->text(), u"alice@example.test");
    // The row holding a view: from the text field up to its cell; nothing for a view outside.
    EXPECT_EQ(tvnIndexPathForCellContainingView(table, server->textField()),
              std::optional<IndexPath>(IndexPath{1, 1}));
    EXPECT_EQ(tvnIndexPathForCellContainingView(table, nullptr), std::nullopt);
    EXPECT_EQ(tvnIndexPathForCellContainingView(table, navigation->navigationBar()), std::nullopt);
    saveScreenshot(QStringLiteral("diagnostics-cells"));

    // Rows off screen are neither deleted nor reloaded, nor do they give a text field.
    const qsizetype last = screen->servers.size() - 1;
    ASSERT_EQ(table.cellForRowAtIndexPath({1, last}), nullptr);
    EXPECT_EQ(textFieldAtIndexPath(table, {1, last}), nullptr);
    deleteIndexPathFromVisibility(table, IndexPath{1, last});
    deleteIndexPathFromVisibility(table, std::nullopt);
    reloadIndexPath(table, IndexPath{1, last});
    EXPECT_EQ(table.numberOfRowsInSection(1), screen->servers.size());

    // A row on screen is deleted (the data source first drops it, as the main screen does).
    screen->servers.removeAt(0);
    deleteIndexPathFromVisibility(table, IndexPath{1, 0});
    window->layoutIfNeeded();
    EXPECT_EQ(table.numberOfRowsInSection(1), 14);
    EXPECT_EQ(textFieldAtIndexPath(table, {1, 0})->text(), u"alice@example.test");
    screen->servers[0] = QStringLiteral("changed.example.test");
    reloadIndexPath(table, IndexPath{1, 0});
    window->layoutIfNeeded();
    EXPECT_EQ(textFieldAtIndexPath(table, {1, 0})->text(), u"changed.example.test");
}

TEST_F(LookAndCells, IndexPathListsAndCaseInsensitiveSearch) {
    EXPECT_EQ(indexPathInServerSectionForRow(3), (IndexPath{0, 3}));
    EXPECT_TRUE(indexPathEqualsIndexPath(IndexPath{0, 3}, IndexPath{0, 3}));
    EXPECT_FALSE(indexPathEqualsIndexPath(IndexPath{0, 3}, std::nullopt));
    EXPECT_FALSE(indexPathEqualsIndexPath(std::nullopt, std::nullopt));
    EXPECT_FALSE(indexPathEqualsIndexPath(IndexPath{1, 3}, IndexPath{0, 3}));

    std::vector<IndexPath> list;
    addIndexPath(list, IndexPath{0, 2});
    addIndexPath(list, IndexPath{0, 5});
    addIndexPath(list, indexPathInServerSectionForRow(2)); // equal to the first: not added
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(containsIndexPath(list, IndexPath{0, 5}), 1);
    EXPECT_EQ(containsIndexPath(list, IndexPath{1, 5}), kNotFound);
    removeIndexPath(list, IndexPath{0, 2});
    removeIndexPath(list, IndexPath{0, 9});
    EXPECT_EQ(list, (std::vector<IndexPath>{{0, 5}}));

    const QStringList os{QStringLiteral("iPhone"), QStringLiteral("IPAD"), QStringLiteral("ipad")};
    EXPECT_EQ(tvnIndexOfCaseInsensitiveString(os, QStringLiteral("iPad")), 1);
    EXPECT_EQ(tvnIndexOfCaseInsensitiveString(os, QStringLiteral("Android")), kNotFound);
    const QVariantList mixed{7, QStringLiteral("x"), QStringLiteral("Ipad")};
    EXPECT_EQ(tvnIndexOfCaseInsensitiveString(mixed, QStringLiteral("IPAD")), 2);
    EXPECT_EQ(tvnIndexOfCaseInsensitiveString(mixed, QStringLiteral("7")), kNotFound);
}

} // namespace look_and_cells_test
