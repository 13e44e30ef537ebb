// The tool's progress overlay and toaster on a real window, offscreen: one overlay at a time, its
// texts broken into lines, the toaster above it, and their screenshots.
#include "../screens/DiagnosticsScreen.h"
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

#include <thread>

namespace progress_overlay_test {

using namespace Qt::StringLiterals;

using diagnostics_screen::ScreenFixture;

// Runs the overlay and toaster tests on the fixture's window and checks the text breaking
// separately, without a window. The overlay and toaster are reached through class-level calls, so
// what they show outlives a test unless it is cleared; setup therefore installs the overlay once
// the base has run, and teardown closes both before the base's own teardown. Requests may take
// effect later, on the main thread, so the tests poll with waitUntil before they look at the
// window's subviews.
struct ProgressOverlay : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        EASProgressOverlay::install();
    }
    void TearDown() override {
        EASProgressOverlay::dismissGlobalHud();
        EASProgressOverlay::closeToaster();
        // Runs the events already queued, then waits for the overlay's views to be gone while the
        // window still exists, so the next test starts with none open.
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
        ScreenFixture::TearDown();
    }
    // The window's subviews with that accessibility identifier.
    std::vector<ui::View*> onWindow(const char16_t* identifier) {
        // Looks at direct subviews only and keeps their order. The pointers are borrowed from the
        // window, so they are good only while the view stays on it; the result is empty when
        // nothing matches, so check that before calling front().
        std::vector<ui::View*> found;
        for (const auto& view : window->subviews())
            if (view->accessibilityIdentifier() == QString::fromUtf16(identifier))
                found.push_back(view.get());
        return found;
    }
};

// Loose colons go; a colon inside an address, a URL or a time stays, as does the IPv6 shorthand. A
// long address is cut as any long word is, and only so.
TEST(ProgressOverlayText, ColonsInsideAddressesUrlsAndTimesStay) {
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {u"127.0.0.1:20080"_s, u"127.0.0.1:20080 "_s},
        {u"[::1]:20080"_s, u"[::1]:20080 "_s},
        {u"::1"_s, u"::1 "_s},
        {u"fe80::1 and fe80::"_s, u"fe80::1 and fe80:: "_s},
        {u"[2001:db8::8a2e:370:7334]:443"_s, u"[2001:db8::8a2e:370:-\n7334]:443 "_s},
        {u"https://mail.example.test:8443/eas"_s, u"https://mail.example-\n.test:8443/eas "_s},
        {u"Meeting at 10:30"_s, u"Meeting at 10:30 "_s},
        {u"Error: timeout"_s, u"Error timeout "_s},
        {u":leading trailing: Status :OK"_s, u"leading trailing Status OK "_s},
        {u"Sync : Completed :: done ::"_s, u"Sync Completed done "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EASProgressOverlay::processedTextAtEveryWordCount(c.text, 0), c.expected);
    }
}

TEST(ProgressOverlayText, BreaksLinesRemovesColonsAndCutsLongWords) {
    const QString word45 = QString(45, QLatin1Char('x'));
    // A line break follows every third word. The lone colon is dropped without counting as a word,
    // so "Completed" is the fourth word and opens the second line; the sixth word ends the text
    // with a break. The 45-letter word splits into 20, 20 and 5, and empty input stays empty, with
    // no trailing space.
    const struct {
        QString text;
        int words;
        QString expected;
    } cases[] = {
        {QStringLiteral("one two three four five"), 3, QStringLiteral("one two three \nfour five ")},
        {QStringLiteral("Validating Active Sync : Completed Active Sync"), 3,
         QStringLiteral("Validating Active Sync \nCompleted Active Sync \n")},
        {QStringLiteral("  spaced   out  "), 0, QStringLiteral("spaced out ")},
        {word45, 3,
         QString(20, QLatin1Char('x')) + QStringLiteral("-\n") + QString(20, QLatin1Char('x')) +
             QStringLiteral("-\n") + QString(5, QLatin1Char('x')) + QStringLiteral(" ")},
        {QString(), 3, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EASProgressOverlay::processedTextAtEveryWordCount(c.text, c.words), c.expected);
    }
}

// A second overlay replaces the first, whatever thread asks: one background, one spinner and two
// labels; dismissing twice is harmless.
TEST_F(ProgressOverlay, OneOverlayAtATimeFromAnyThread) {
    EASProgressOverlay::displayGlobalProgressIndicatorWithTitle(QStringLiteral("first.example.test"),
                                                                QStringLiteral("Diagnosing..."));
    // The join blocks the main thread until the call returns, so a display call that waited for
    // the main thread would hang here.
    std::thread([] {
        EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
            QStringLiteral("mail.example.test"),
            QStringLiteral("Validating Active Sync : Completed Active Sync"));
    }).join();
    // The first overlay's title may still be up, so wait for the text to change and not just for a
    // title to exist. The empty check comes first because front() on an empty vector is undefined.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !onWindow(EASProgressOverlay::kTitleIdentifier).empty() &&
               static_cast<ui::Label*>(onWindow(EASProgressOverlay::kTitleIdentifier).front())
                   ->text()
                   .startsWith(u"mail");
    }));
    EXPECT_EQ(onWindow(EASProgressOverlay::kBackgroundIdentifier).size(), 1u);
    EXPECT_EQ(onWindow(EASProgressOverlay::kSpinnerIdentifier).size(), 1u);
    EXPECT_EQ(onWindow(EASProgressOverlay::kTitleIdentifier).size(), 1u);
    ASSERT_EQ(onWindow(EASProgressOverlay::kSubtitleIdentifier).size(), 1u);
    // Background, spinner, title and subtitle make four; eight would mean the first overlay's
    // views were still being tracked.
    EXPECT_EQ(EASProgressOverlay::openProgressViews().size(), 4u);

    auto* background = onWindow(EASProgressOverlay::kBackgroundIdentifier).front();
    EXPECT_EQ(background->frame(), window->bounds());
    // 0.9f widened to double is about 0.89999998, too far from the literal 0.9 for
    // EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(background->alpha(), double(0.9f));
    auto* spinner =
        static_cast<ui::ActivityIndicatorView*>(onWindow(EASProgressOverlay::kSpinnerIdentifier).front());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->center(), window->bounds().center());
    auto* title = static_cast<ui::Label*>(onWindow(EASProgressOverlay::kTitleIdentifier).front());
    auto* subtitle = static_cast<ui::Label*>(onWindow(EASProgressOverlay::kSubtitleIdentifier).front());
    EXPECT_DOUBLE_EQ(title->frame().top(), window->bounds().center().y() + 20);
    EXPECT_DOUBLE_EQ(subtitle->frame().top(), title->frame().bottom());
    EXPECT_NEAR(title->center().x(), window->bounds().center().x(), 0.5);
    EXPECT_FALSE(subtitle->text().contains(QLatin1Char(':')));
    EXPECT_EQ(subtitle->text(), QStringLiteral("Validating Active Sync \nCompleted Active Sync \n"));
    EXPECT_EQ(title->textColor(), QColor(Qt::white));

    const QImage image = saveScreenshot(QStringLiteral("diagnostics-overlay"));
    // Dimmed: the navigation bar's white shows through at one tenth.
    EXPECT_LT(pixelAt(image, QPointF(5, 30)).lightness(), 60);

    EASProgressOverlay::dismissGlobalHud();
    // The second call comes before any wait, so it may arrive while the first dismissal is still
    // pending.
    EASProgressOverlay::dismissGlobalHud();
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }));
    EXPECT_TRUE(onWindow(EASProgressOverlay::kBackgroundIdentifier).empty());
    EXPECT_TRUE(onWindow(EASProgressOverlay::kTitleIdentifier).empty());
}

// The toaster sits at the bottom above the overlay (white, black text), a second one is ignored
// while it shows, and it closes itself after its time.
TEST_F(ProgressOverlay, ToasterStaysOnTopAndClosesItself) {
    EASProgressOverlay::popToasterWithTimeout(0.4, QStringLiteral("Test report could not be sent"));
    // Had this replaced the first toaster, the text check below would see "ignored".
    EASProgressOverlay::popToasterWithTimeout(5, QStringLiteral("ignored"));
    ASSERT_TRUE(testsupport::waitUntil([] { return EASProgressOverlay::toasterView() != nullptr; }));
    // Opened after the toaster on purpose: a view added later would normally cover it, so the
    // check on the last subview shows that the toaster is kept in front.
    EASProgressOverlay::displayGlobalProgressIndicatorWithTitle(QStringLiteral("mail.example.test"),
                                                                QStringLiteral("Diagnosing..."));
    ASSERT_TRUE(testsupport::waitUntil([] { return EASProgressOverlay::isOpenProgressView(); }));
    // Holding the pointer keeps the label alive after it closes, so its superview can still be
    // checked at the end.
    const auto toaster = EASProgressOverlay::toasterView();
    EXPECT_EQ(toaster->text(), QStringLiteral("Test report could not be sent"));
    EXPECT_EQ(window->subviews().back().get(), toaster.get());
    EXPECT_EQ(toaster->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(toaster->textColor(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(toaster->cornerRadius(), 10);
    EXPECT_NEAR(toaster->frame().bottom(), window->bounds().height() - 10, 0.5);
    EXPECT_NEAR(toaster->center().x(), window->bounds().center().x(), 0.5);
    saveScreenshot(QStringLiteral("diagnostics-overlay-toaster"));
    ASSERT_TRUE(testsupport::waitUntil([] { return EASProgressOverlay::toasterView() == nullptr; }));
    EXPECT_EQ(toaster->superview(), nullptr);
}

} // namespace progress_overlay_test
