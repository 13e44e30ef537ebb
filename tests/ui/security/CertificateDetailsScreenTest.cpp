// The certificate details screen on certificates the openssl command line made: its sections and
// rows, the rows a certificate leaves out, text-size changes, and its screenshot
// ("certificate-details.png" in the run's screenshot folder).
#include "OpenSslPki.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/security/SMimeCertificateDetailsViewController.h"
#include "ui/toolkit/FontDynamicType.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace certificate_details_screen_test {

using namespace ui;

// Loads certificates by name, shows each in the details screen inside a window, and checks the
// rows the screen builds. wrap feeds show, which returns window, navigation and screen together so
// that a test holds all three while it reads them; titles cuts a section's rows down to their
// names for comparison. The idiom and text size set by the first test live in shared objects that
// outlast it, so it puts both back at its end.
std::shared_ptr<CertificateWrapper> wrap(const char* name) {
    return CertificateWrapper::withData(opensslpeer::der(QString::fromUtf8(name) + QStringLiteral(".pem")));
}

// Must outlive every raw pointer taken from the screen, such as the table. Members are destroyed
// in reverse order, so this hold on the window goes last.
struct Shown {
    std::shared_ptr<Window> window;
    std::shared_ptr<SMimeCertificateDetailsViewController> screen;
    std::shared_ptr<NavigationController> navigation;
};

Shown show(const char* name) {
    Shown shown;
    shown.window = std::make_shared<Window>(QRectF(0, 0, 375, 900));
    shown.screen = std::make_shared<SMimeCertificateDetailsViewController>(wrap(name));
    shown.navigation = std::make_shared<NavigationController>(shown.screen);
    shown.window->setRootViewController(shown.navigation);
    shown.window->makeKeyAndVisible();
    // Lays out now, without waiting for the event loop, so that cells can be asked for as soon as
    // show returns.
    shown.window->layoutIfNeeded();
    return shown;
}

// Keeps order and duplicates, so comparing the result with a list checks the order of the rows
// too.
QStringList titles(const std::vector<CertificateRowData>& rows) {
    QStringList list;
    for (const auto& row : rows)
        list << row.title;
    return list;
}

TEST(CertificateDetailsScreen, SectionsRowsAndScreenshot) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    const Shown shown = show("alice");
    EXPECT_EQ(shown.navigation->navigationBar()->displayedTitle(), u"Certificate");
    TableView* table = shown.screen->tableView();
    // The checks below go up to section index 2, so another count ends the test here.
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(shown.screen->sectionTitles(),
              (QStringList{u"Subject Name"_qs, u"Issuer Name"_qs, u"Signature Algorithm"_qs}));
    // Subject: common name and address (no country); issuer: common name only.
    EXPECT_EQ(titles(shown.screen->certDetailsSectionsArray()[0]),
              (QStringList{u"Common Name"_qs, u"E-mail Address"_qs}));
    EXPECT_EQ(shown.screen->certDetailsSectionsArray()[1].size(), 1u);
    const QStringList details = titles(shown.screen->certDetailsSectionsArray()[2]);
    EXPECT_TRUE(details.contains(u"Public Key"_qs));
    EXPECT_TRUE(details.contains(u"Alternative Name"_qs));
    EXPECT_TRUE(details.contains(u"SHA-1 Fingerprint"_qs));
    // An index path is section, then row: {0, 0} is the first subject row.
    auto* first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textLabel()->text(), u"Common Name");
    EXPECT_EQ(first->detailTextLabel()->text(), u"Alice Example");
    EXPECT_EQ(first->reuseIdentifier(), u"CertDataCell");

    // Taken before the text size changes, so the picture shows the starting size.
    const QImage image = shown.window->snapshot();
    ASSERT_FALSE(image.isNull());
    uitest::saveScreenshot(image, QStringLiteral("certificate-details"));

    // A larger text size while shown: taller rows at once.
    const double before = table->rowHeight();
    Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(kContentSizeCategoryExtraExtraExtraLarge));
    // The height is read right after the post with no wait between, so the screen must have taken
    // the new size by the time post returns.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType));
    EXPECT_GT(table->rowHeight(), before);
    Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(kContentSizeCategoryLarge));
    Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
}

TEST(CertificateDetailsScreen, RowsACertificateLeavesOut) {
    // An EC key: no public key or exponent rows, but the key size.
    const Shown ec = show("ec");
    // back() takes the last section however many come before it.
    const QStringList ecRows = titles(ec.screen->certDetailsSectionsArray().back());
    EXPECT_FALSE(ecRows.contains(u"Public Key"_qs));
    EXPECT_FALSE(ecRows.contains(u"Exponent"_qs));
    EXPECT_TRUE(ecRows.contains(u"Key Size"_qs));
    // A critical alternative name says so.
    const Shown critical = show("critical");
    // contains compares whole titles, so a plain "Alternative Name" would not pass here.
    EXPECT_TRUE(titles(critical.screen->certDetailsSectionsArray().back())
                    .contains(u"Alternative Name (critical)"_qs));
    // No alternative-name address: no row.
    const Shown plain = show("serial8");
    EXPECT_FALSE(titles(plain.screen->certDetailsSectionsArray().back()).contains(u"Alternative Name"_qs));
    // Only one subject row is left, where alice has two.
    EXPECT_EQ(plain.screen->certDetailsSectionsArray()[0].size(), 1u);
}

} // namespace certificate_details_screen_test
