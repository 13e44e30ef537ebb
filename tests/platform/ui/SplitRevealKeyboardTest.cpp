// The split view's primary column by fraction and limits, the reveal transition by direction, the
// keyboard leaving when a table is dragged, and the pictures a paste brings. Driven offscreen with
// real events, with screenshots of the split view and of a reveal half way.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/PastedImages.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace split_reveal_keyboard_test {

using namespace ui;

namespace {

// Gives each column its own colour and name, so the two can be told apart in the screenshots. The
// returned controller owns the view that holds the label.
std::shared_ptr<ViewController> pane(const QColor& colour, const QString& name) {
    auto screen = std::make_shared<ViewController>();
    screen->view()->setBackgroundColor(colour);
    auto label = std::make_shared<Label>();
    label->setText(name);
    label->setTextColor(Qt::white);
    label->setFont(Font::boldSystemFontOfSize(28));
    label->sizeToFit();
    // The text and the font have to be set before sizeToFit, which measures them; this line then
    // moves the label and keeps the measured size.
    label->setFrame(QRectF(QPointF(20, 40), label->frame().size()));
    screen->view()->addSubview(label);
    return screen;
}

} // namespace

using SplitView = uitest::ScreenFixture;

TEST_F(SplitView, ThePrimaryColumnTakesItsFractionWithinItsLimits) {
    useLook({UserInterfaceIdiom::Pad, false, false});
    const struct {
        double width;
        // In this table -1 stands for a fraction or a maximum that is not in force, and a minimum
        // of 0 holds nothing back.
        double fraction;
        double maximum;
        double minimum;
        double expected;
    } cases[] = {
        {1024, 2.0 / 3, 0.66 * 1024, 0, 0.66 * 1024}, // landscape: two thirds, held to 0.66
        {768, 0.5, 0.66 * 1024, 0, 384},              // portrait: half
        {1024, -1, -1, 0, 320},                       // no fraction: the preferred width
        {1024, 0.1, -1, 200, 200},                    // at least the minimum
        {300, 2.0 / 3, -1, 400, 300},                 // never wider than the split view
    };
    for (const auto& c : cases) {
        // A new split view for each case, so no fraction or limit carries over from the case
        // before.
        auto split = std::make_shared<SplitViewController>();
        split->setViewControllers(
            {pane(QColor(0x3C, 0x9A, 0x5F), u"Days"_qs), pane(QColor(0x2E, 0x6F, 0xB5), u"Month"_qs)});
        split->setPreferredPrimaryColumnWidthFraction(c.fraction);
        split->setMaximumPrimaryColumnWidth(c.maximum);
        split->setMinimumPrimaryColumnWidth(c.minimum);
        split->setPreferredDisplayMode(SplitViewDisplayMode::AllVisible);
        makeWindow(QSizeF(c.width, 768));
        show(split);
        // 1024 * 2/3 is 682.67, over the maximum of 675.84, so the maximum wins; 768 * 0.5 is 384
        // and stays. 1024 * 0.1 is 102.4 and is raised to 200. In the last case the minimum of 400
        // beats the fraction's 200, and the split view's own width of 300 beats the minimum.
        EXPECT_DOUBLE_EQ(split->primaryColumnWidth(), c.expected) << c.width << " " << c.fraction;
        EXPECT_DOUBLE_EQ(split->viewControllers()[0]->view()->frame().width(), c.expected);
        // The second column starts one point after the primary's edge, at 385 for the portrait
        // case.
        EXPECT_DOUBLE_EQ(split->viewControllers()[1]->view()->frame().x(), c.expected + 1);
    }
    // Right to left the primary stands at the right edge.
    for (bool rtl : {false, true}) {
        // The last case above left a window 300 points wide, while the positions expected below
        // count on a split view of 1024 points.
        useLook({UserInterfaceIdiom::Pad, rtl, false});
        auto split = std::make_shared<SplitViewController>();
        split->setViewControllers(
            {pane(QColor(0x3C, 0x9A, 0x5F), u"Days"_qs), pane(QColor(0x2E, 0x6F, 0xB5), u"Month"_qs)});
        split->setPreferredPrimaryColumnWidthFraction(2.0 / 3);
        split->setMaximumPrimaryColumnWidth(0.66 * 1024);
        show(split);
        const QRectF primary = split->viewControllers()[0]->view()->frame();
        // Right to left the column starts at 1024 - 675.84 = 348.16, so that its far edge meets
        // the right edge of the split view.
        EXPECT_DOUBLE_EQ(primary.x(), rtl ? 1024 - 0.66 * 1024 : 0);
        saveScreenshot(rtl ? u"split_fraction_tablet-rtl"_qs : u"split_fraction_tablet"_qs);
    }
}

using Reveal = uitest::ScreenFixture;

TEST_F(Reveal, TheOldLookSlidesAwayFromWhereTheRevealStarts) {
    // From the right: the old picture leaves towards the left, so the new look shows first on the
    // right; from the left the other way round; from the top the new look shows first at the top.
    const struct {
        TransitionDirection direction;
        QPointF firstNew; // a point (in the view) that shows the new look half way
        // A point near the opposite edge, which the sliding picture of the old look leaves last.
        QPointF stillOld;
        QString name;
    } cases[] = {
        {TransitionDirection::FromRight, {360, 200}, {15, 200}, u"right"_qs},
        {TransitionDirection::FromLeft, {15, 200}, {360, 200}, u"left"_qs},
        {TransitionDirection::FromTop, {180, 15}, {180, 390}, u"top"_qs},
        {TransitionDirection::FromBottom, {180, 390}, {180, 15}, u"bottom"_qs},
    };
    for (const auto& c : cases) {
        // The view starts 100 points down, so the points in the table are in its own coordinates
        // and are converted before a pixel of the window is read.
        auto view = std::make_shared<View>(QRectF(0, 100, 375, 400));
        view->setBackgroundColor(Qt::red);
        add(view);
        // Empty until the completion has run, which keeps "not finished yet" apart from "finished
        // with false".
        std::optional<bool> done;
        // Has to be called while the view is still red: that is the look that slides away. The
        // blue set afterwards is what comes into sight under it.
        revealTransition(*view, c.direction, 0.5, [&](bool finished) { done = finished; });
        view->setBackgroundColor(Qt::blue); // the change the transition shows
        // Polls the picture instead of waiting a fixed time, so the check does not depend on how
        // fast the machine draws.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return uitest::pixelAt(window->snapshot(), view->convertPointToView(c.firstNew, nullptr)) ==
                   QColor(Qt::blue);
        })) << c.name.toStdString();
        const QImage half = window->snapshot();
        // On a slow machine the transition may have ended before this picture was taken, and then
        // there is no old look left to find.
        if (!done)
            EXPECT_EQ(uitest::pixelAt(half, view->convertPointToView(c.stillOld, nullptr)), QColor(Qt::red))
                << c.name.toStdString();
        if (c.direction == TransitionDirection::FromRight)
            uitest::saveScreenshot(half, u"reveal_from_right_started"_qs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
        EXPECT_TRUE(*done);
        EXPECT_EQ(uitest::pixelAt(window->snapshot(), view->convertPointToView(c.stillOld, nullptr)),
                  QColor(Qt::blue));
        // The view is again the last of its siblings, so no picture is left lying above it.
        EXPECT_EQ(view->superview()->subviews().back(), view) << "the picture is gone";
        // Taken out so that the next case starts with its own view only.
        view->removeFromSuperview();
    }
}

using KeyboardOnDrag = uitest::ScreenFixture;

TEST_F(KeyboardOnDrag, ADragEndsTheEditingOnlyWhenTheTableSaysSo) {
    // Sixty rows make the content taller than the window, so that the drag has something to
    // scroll.
    struct Rows : TableViewController {
        qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return 60; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
            auto cell = table.dequeueReusableCellWithIdentifier(u"r"_qs);
            if (!cell)
                cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, u"r"_qs);
            // Set for new and reused cells alike, since a reused cell still has the text of its
            // former row.
            cell->textLabel()->setText(QString::number(ip.row));
            return cell;
        }
    };
    for (bool dismisses : {false, true}) {
        auto rows = std::make_shared<Rows>();
        show(rows);
        auto field = std::make_shared<TextField>(QRectF(0, 0, 375, 44));
        // As the header of the table the field is inside what is dragged, and it scrolls with the
        // rows.
        rows->tableView()->setTableHeaderView(field);
        rows->tableView()->setKeyboardDismissMode(dismisses ? ScrollViewKeyboardDismissMode::OnDrag
                                                            : ScrollViewKeyboardDismissMode::None);
        window->layoutIfNeeded();
        ASSERT_TRUE(field->becomeFirstResponder());
        uitest::drag(*window, QPointF(180, 500), QPointF(180, 300));
        // Proves that the drag did scroll; without this the None case would also pass if the drag
        // had no effect.
        EXPECT_GT(rows->tableView()->contentOffset().y(), 0);
        EXPECT_EQ(field->isFirstResponder(), !dismisses) << dismisses;
    }
}

TEST(PastedImages, EachPictureTypeOnceInTheEditorsOrder) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // Encodes the same small picture in the given format, in memory.
    auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return bytes;
    };
    const struct {
        QStringList offered;
        // The second case offers bmp, gif, jpeg and expects jpeg, gif, bmp: the order is not the
        // clipboard's. Its image/x-bmp also comes out under the name image/bmp.
        QStringList expected; // extension and MIME type of each picture, in order
    } cases[] = {
        {{u"image/png"_qs, u"image/tiff"_qs, u"text/plain"_qs}, {u"png image/png"_qs, u"tiff image/tiff"_qs}},
        {{u"image/x-bmp"_qs, u"image/gif"_qs, u"image/jpeg"_qs},
         {u"jpg image/jpeg"_qs, u"gif image/gif"_qs, u"bmp image/bmp"_qs}},
        {{u"text/html"_qs}, {}},
    };
    for (const auto& c : cases) {
        QMimeData data;
        // Every image type gets PNG bytes, whatever its name says. The expected extension and MIME
        // type can then only come from the offered type, not from a look at the data.
        for (const QString& type : c.offered)
            data.setData(type, type.startsWith(u"image/"_qs) ? encoded("PNG") : QByteArray("text"));
        QStringList got;
        for (const PastedImage& image : imagesOnPasteboard(&data)) {
            got << image.fileExtension + u' ' + image.mimeType;
            EXPECT_EQ(image.data, encoded("PNG")) << "the bytes as the clipboard holds them";
        }
        EXPECT_EQ(got, c.expected);
    }
    // The application's clipboard by default.
    auto* data = new QMimeData;
    data->setData(u"image/gif"_qs, encoded("PNG"));
    // The clipboard takes ownership of the data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    // An assertion that stops the test, because front() below needs a picture to be there.
    ASSERT_EQ(imagesOnPasteboard().size(), 1u);
    EXPECT_EQ(imagesOnPasteboard().front().fileExtension, u"gif"_qs);
}

} // namespace split_reveal_keyboard_test
