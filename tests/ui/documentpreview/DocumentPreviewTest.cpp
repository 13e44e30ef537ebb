// The document and media previews driven offscreen with real Qt events: the placeholders and their
// share action, the shared-device digest gate over the private copy, full screen on a tap, the
// media preview playing a tone and refusing a file it cannot read, and "open in" handing the checked
// bytes to a desktop application registered in a test XDG_DATA_HOME (a recording program started
// with an argument list), whose copy's folder is gone once the hand-over ends.
#include "FileModes.h"
#include "PreviewTestSupport.h"
#include "ScopedEnvironment.h"
#include "mail/FileManagerAttachments.h"
#include "platform/foundation/DesktopApplications.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/documentpreview/CheckedDocumentCopy.h"
#include "ui/documentpreview/DocumentContent.h"
#include "ui/documentpreview/DocumentOpenInMenu.h"
#include "ui/documentpreview/DocumentOverlayStatusView.h"
#include "ui/documentpreview/PdfDocumentView.h"
#include "ui/documentpreview/QLDocumentPreviewController.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtMultimedia/QMediaPlayer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace document_preview_test {

using namespace Qt::StringLiterals;
using namespace preview_test_support;
using State = WebViewDocumentPreviewController::PaneState;

namespace {

// Being a namespace constant, this is set before the tests run; the fixtures report.pdf and
// tone.mp3 are read from it.
const QString kDataDir = testsupport::testDataPath(QStringLiteral("documents"));

// The flag is captured by value, so a controller gets the same answer however late it asks. The
// services built here carry no row actions; the toolbar tests pass those as a second member.
DocumentPreviewServices sharedDevice(bool shared) {
    return {[shared] { return shared; }};
}

// WriteOnly truncates, so writing a name a second time replaces the whole contents. The digest and
// open-in tests rely on that to change a stored file behind a preview. The QFile closes on return,
// so the bytes are on disk before the caller uses the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

// Compares for one exact state, so a pane that settles in another one uses up the whole wait and
// then returns false. Callers wrap it in ASSERT_TRUE, because the checks that follow read views
// belonging to that state.
bool waitForState(WebViewDocumentPreviewController& preview, State state, double seconds = 30) {
    return testsupport::waitUntil([&] { return preview.paneState() == state; }, seconds);
}

} // namespace

// Four separate questions are put to the same item. An audio type makes it known media whatever
// the extension, while a video type with the extension dat does not, although its kind is still
// Media. The plain text test is exact about case and parameters; the image test ignores case and
// looks at the type alone.
TEST(AttachmentPreviewItemTests, MediaAndTypeTestsFollowTheRecordedTypeAndTheExtension) {
    struct Case {
        const char* file;
        const char* mime;
        bool media;
        bool plainText;
        bool image;
        DocumentKind kind;
    };
    // Rows that differ in one respect belong together. The three notes.txt rows share the kind
    // Text while only the bare lower-case type counts as plain text. The two photo.png rows show
    // that with an empty type the extension still gives the kind Image, though the image type test
    // says no.
    const Case cases[] = {
        {"sound.xyz", "Audio/X-Wav", true, false, false, DocumentKind::Media},
        {"clip.MP4", "video/mp4", true, false, false, DocumentKind::Media},
        {"clip.dat", "video/quicktime", false, false, false, DocumentKind::Media},
        {"song.zip", "audio/mpeg", true, false, false, DocumentKind::Media},
        {"notes.txt", "text/plain", false, true, false, DocumentKind::Text},
        {"notes.txt", "TEXT/PLAIN", false, false, false, DocumentKind::Text},
        {"notes.txt", "text/plain; charset=shift_jis", false, false, false, DocumentKind::Text},
        {"photo.png", "Image/PNG", false, false, true, DocumentKind::Image},
        {"photo.png", "", false, false, false, DocumentKind::Image},
        {"drawing.svg", "image/svg+xml", false, false, true, DocumentKind::Image},
        {"page.html", "application/octet-stream", false, false, false, DocumentKind::Html},
        {"page.xhtml", "application/xhtml+xml", false, false, false, DocumentKind::Html},
        {"report.pdf", "application/pdf", false, false, false, DocumentKind::Pdf},
        {"letter.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", false,
         false, false, DocumentKind::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.mime);
        // The test writes no file at this path: the answers have to come from the name and the
        // recorded type, without reading any content.
        const auto item = itemForFile(u"/tmp/"_s + QString::fromLatin1(c.file), QString::fromLatin1(c.file),
                                      QString::fromLatin1(c.mime));
        EXPECT_EQ(item->isKnownMediaFileType(), c.media);
        EXPECT_EQ(item->hasPlainTextMimeType(), c.plainText);
        EXPECT_EQ(item->hasImageMimeType(), c.image);
        EXPECT_EQ(DocumentContent::kindForItem(*item), c.kind);
    }
    // Pins the size of the list, so adding or dropping a media extension has to be a deliberate
    // change here as well.
    EXPECT_EQ(AttachmentPreviewItem::knownMediaExtensions().size(), 14);
}

// Checks the overlay by itself, outside a preview: its texts per disposition, its wrapping, its
// place in a parent and its reaction to the text size. The other tests then need to check only
// which overlay is shown.
TEST(DocumentOverlay, DispositionsTextsWrappingAndTextSize) {
    struct Case {
        unsigned disposition;
        const char* headline;
        const char* explanation;
    };
    // Dispositions 0 and 1 share a headline and differ in the explanation, which only 0 has. The
    // value 7 has no texts of its own and must give two empty labels rather than those of another
    // disposition.
    for (const Case& c :
         {Case{0, "Can't Open File", "Tap Share to open with another app."}, Case{1, "Can't Open File", ""},
          Case{2, "Tap any file", ""}, Case{3, "Tap any message", ""}, Case{7, "", ""}}) {
        const auto view = std::make_shared<DocumentOverlayStatusView>(QRectF(), c.disposition);
        EXPECT_EQ(view->primaryLabelText(), QString::fromUtf8(c.headline)) << c.disposition;
        EXPECT_EQ(view->secondaryLabelText(), QString::fromUtf8(c.explanation)) << c.disposition;
    }
    // A long explanation on a narrow parent wraps at the parent's width less 16 and grows.
    const auto overlay = std::make_shared<DocumentOverlayStatusView>();
    const QSizeF wide = overlay->sizeThatFits(QSizeF(600, 600));
    const QSizeF narrow = overlay->sizeThatFits(QSizeF(120, 600));
    // The headline is measured on its own because it may be wider than the wrapped explanation.
    // With a parent 120 wide the explanation gets 120 - 16 = 104, so the overlay may be as wide as
    // the larger of 104 and the headline, with one point left for rounding.
    const double headline = overlay->primaryLabel()->sizeThatFits(QSizeF(120, 600)).width();
    EXPECT_LE(narrow.width(), std::max(headline, 120.0 - 16) + 1);
    EXPECT_GT(narrow.height(), wide.height());
    // Centred 20 points above the middle of its parent.
    const auto parent = std::make_shared<ui::View>(QRectF(0, 0, 320, 480));
    // The call also adds the overlay to the parent, as the superview check shows. A parent of 320
    // by 480 has its middle at (160, 240), so the overlay's centre is expected at (160, 220).
    overlay->centerInView(*parent);
    EXPECT_EQ(overlay->superview(), parent.get());
    EXPECT_NEAR(overlay->frame().center().x(), 160, 1);
    EXPECT_NEAR(overlay->frame().center().y(), 240 - 20, 1);
    // The largest text size: both labels re-fonted, the next layout uses the new line height.
    const double before = overlay->primaryLabel()->font().lineHeight();
    // This setting belongs to the whole application, not to the overlay, and later tests would
    // inherit it. Between here and the reset at the end there are only EXPECT checks, which do not
    // return early; an ASSERT added in between could skip the reset.
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge));
    // The fonts change first and the frames follow with the layout. Without the layout call the
    // height check below could read a frame made for the old font.
    overlay->scaleDynamicType();
    overlay->layoutIfNeeded();
    EXPECT_GT(overlay->primaryLabel()->font().lineHeight(), before);
    // The frame is one line height rounded up to a whole point, so the headline still takes a
    // single line at the largest size.
    EXPECT_NEAR(overlay->primaryLabel()->frame().height(),
                std::ceil(overlay->primaryLabel()->font().lineHeight()), 1);
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryLarge));
}

// The document's kind is Unsupported, so the pane goes to the overlay and the web view stays
// hidden. Sharing on or off changes the state of the share button; the overlay and its explanation
// are expected to be the same in both cases.
TEST(DocumentPreview, WhatNothingHereDrawsGetsTheOverlayWithItsShareAction) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"letter.docx"_s,
                                   QByteArray("PK\x03\x04", 4) + QByteArray(" a word processor's file"));
    // Five runs in all: four looks with sharing on, each with its own screenshot, and the default
    // look alone with sharing off, where the button's state is the point and no picture is saved.
    for (const bool share : {true, false}) {
        for (const Look& look : share ? std::vector<Look>{{ui::UserInterfaceIdiom::Phone, false, false},
                                                          {ui::UserInterfaceIdiom::Pad, false, false},
                                                          {ui::UserInterfaceIdiom::Phone, true, false},
                                                          {ui::UserInterfaceIdiom::Phone, false, true}}
                                      : std::vector<Look>{{}}) {
            SCOPED_TRACE(look.name().toStdString() + (share ? " share" : " no share"));
            auto preview = std::make_shared<WebViewDocumentPreviewController>(
                itemForFile(path, u"Quarterly letter.docx"_s,
                            u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s, {},
                            share),
                DocumentPreviewDispositionAttachmentList, sharedDevice(false));
            // The host puts the controller on screen in a window with the look applied. It is
            // declared after the preview, so it is taken down first.
            Host host(preview, look);
            ASSERT_TRUE(waitForState(*preview, State::Unsupported));
            EXPECT_FALSE(preview->unsupportedAttachmentView()->isHidden());
            EXPECT_EQ(preview->unsupportedAttachmentView()->secondaryLabelText(),
                      u"Tap Share to open with another app."_s);
            EXPECT_TRUE(preview->webView()->isHidden());
            EXPECT_EQ(preview->documentShareButton()->isEnabled(), share);
            EXPECT_EQ(preview->title(), u"Quarterly letter.docx"_s);
            if (share)
                host.saveScreenshot(u"document_overlay_unsupported"_s + (u"_"_s + look.name()));
        }
    }
}

// On a shared device the file's digest must equal the recorded one before anything is drawn, and a
// missing digest is refused just like a wrong one. Off a shared device a file without a digest is
// drawn. In both rendered cases the preview works from its own copy, which is compared with the
// original bytes at the end.
TEST(DocumentPreview, OnASharedDeviceOnlyTheRecordedDigestRendersAndTheCheckedBytesAreWhatIsShown) {
    QTemporaryDir dir;
    const QByteArray text = "Quarterly figures, line one.\nLine two.\n";
    const QString path = writeFile(dir, u"figures.txt"_s, text);
    struct Case {
        const char* name;
        QString recorded;
        bool shared;
        State state;
    };
    // The expected state doubles as the switch for the checks below: CannotOpen rows look at the
    // refusal overlay, Rendered rows at the page and the copy.
    const Case cases[] = {
        {"no digest recorded", QString(), true, State::CannotOpen},
        {"another digest", sha256Of("something else"), true, State::CannotOpen},
        {"the file's digest", sha256Of(text), true, State::Rendered},
        {"not a shared device, no digest", QString(), false, State::Rendered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case because a rendered case leaves "tampered" in the file.
        // Without this the last case would show the wrong text.
        writeFile(dir, u"figures.txt"_s, text);
        auto preview = std::make_shared<WebViewDocumentPreviewController>(
            itemForFile(path, u"figures.txt"_s, u"text/plain"_s, c.recorded),
            DocumentPreviewDispositionAttachmentList, sharedDevice(c.shared));
        Host host(preview);
        ASSERT_TRUE(waitForState(*preview, c.state));
        // The refusal overlay has a headline but no explanation, and the share button is disabled:
        // a file that failed the check must not be handed to another application either.
        if (c.state == State::CannotOpen) {
            EXPECT_FALSE(preview->cannotOpenFileView()->isHidden());
            EXPECT_EQ(preview->cannotOpenFileView()->secondaryLabelText(), QString());
            EXPECT_FALSE(preview->documentShareButton()->isEnabled());
            if (c.recorded.isNull())
                host.saveScreenshot(u"document_overlay_cannot_open_phone"_s);
            continue;
        }
        EXPECT_TRUE(preview->documentShareButton()->isEnabled());
        EXPECT_TRUE(preview->webView()->plainText().contains(u"Quarterly figures, line one."_s));
        // The stored file changed after the check: the copy shown and handed out is the checked one.
        writeFile(dir, u"figures.txt"_s, "tampered");
        // The path of the copy is read after the stored file was overwritten. If the preview still
        // pointed at the stored file, the digest below would be that of "tampered".
        ASSERT_NE(preview->checkedCopy(), nullptr);
        EXPECT_EQ(sha256OfFile(preview->checkedCopy()->path()), sha256Of(text));
    }
}

// A single tap hides the navigation bar and a later one brings it back. Two quick taps must leave
// the state alone, which is checked while full screen is on, so a wrong toggle would show as the
// bar's return.
TEST(DocumentPreview, ASingleTapTogglesFullScreenADoubleTapDoesNot) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"notes.txt"_s, "Tap me once to read in full screen.\n");
    auto preview = std::make_shared<WebViewDocumentPreviewController>(
        itemForFile(path, u"notes.txt"_s, u"text/plain"_s), DocumentPreviewDispositionAttachmentList,
        sharedDevice(false));
    Host host(preview);
    ASSERT_TRUE(waitForState(*preview, State::Rendered));
    // The clicks go to the widget that shows the page, not to the controller, so they travel the
    // same way as a user's tap.
    QWidget* page = preview->webView()->contentWidget();
    // One point for all the clicks. Clicks far apart would not count as a double click, and the
    // quick pair below would test nothing.
    const QPoint inside(60, 80);
    QTest::mouseClick(page, Qt::LeftButton, {}, inside);
    // The state is polled rather than read right after the click, since the toggle may come later
    // than the event that caused it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->isFullScreen(); }, 5));
    EXPECT_TRUE(host.navigation->isNavigationBarHidden());
    // Two quick taps are a zoom, not a toggle.
    QTest::mouseClick(page, Qt::LeftButton, {}, inside);
    QTest::mouseDClick(page, Qt::LeftButton, {}, inside);
    // Waits longer than the double-click interval, so a single-tap toggle that was merely delayed,
    // and not cancelled by the second tap, would have happened before the check.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    EXPECT_TRUE(preview->isFullScreen());
    // Keeps the next click from being paired with the ones before it. Otherwise the tap that
    // should leave full screen could be taken for part of another double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(page, Qt::LeftButton, {}, inside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview->isFullScreen(); }, 5));
    EXPECT_FALSE(host.navigation->isNavigationBarHidden());
}

// A text document's text follows the text size as mail bodies do: 13 points at the default size,
// three times that at the largest, when it opens and when the size changes while it is shown; the
// longest line wraps inside the view at every size (nothing cut, no sideways scrolling); in the four
// looks.
TEST(DocumentPreview, ATextDocumentsTextFollowsTheTextSize) {
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, u"minutes.txt"_s,
                  "Minutes of the planning meeting\n\nEveryone agreed that the figures for the "
                  "third quarter go to the board on Friday, with the regional summaries.\n");
    const auto textSize = [](WebViewDocumentPreviewController& preview) {
        return preview.webView()
            ->stringByEvaluatingJavaScriptFromString(
                u"String(parseFloat(getComputedStyle(document.getElementById('document-text')).fontSize))"_s)
            .toDouble();
    };
    // The page scrolls sideways exactly when its content is wider than the window. The script
    // returns a text, so the comparison is with "true" and an empty result counts as a failure.
    const auto wrapsInside = [](WebViewDocumentPreviewController& preview) {
        return preview.webView()->stringByEvaluatingJavaScriptFromString(
                   u"String(document.documentElement.scrollWidth <= window.innerWidth)"_s) == u"true"_s;
    };
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        auto preview = std::make_shared<WebViewDocumentPreviewController>(
            itemForFile(path, u"minutes.txt"_s, u"text/plain"_s), DocumentPreviewDispositionAttachmentList,
            sharedDevice(false));
        Host host(preview, look);
        ASSERT_TRUE(waitForState(*preview, State::Rendered));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return preview->webView()->plainText().contains(u"Friday"_s); }));
        // Checked as soon as the text is there, so the size has to be right from the opening and
        // not only after a later change: 3 × 13 = 39 in the look with the largest text.
        EXPECT_EQ(textSize(*preview), look.largestText ? 39 : 13);
        EXPECT_TRUE(wrapsInside(*preview));
        // The page's text can be present before its pixels are, so the strip under the navigation
        // bar is watched until something is drawn. Without the wait the screenshot could be blank.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return host.hasInk(QRectF(0, 50, look.screenSize().width(), 60)); }, 15));
        host.saveScreenshot(u"document_preview_text_"_s + look.name());
        // Changing the size while the text is shown is tried in the plain phone look alone, where
        // the size starts at the default and can go up and come back.
        if (look.largestText || look.rightToLeft || look.idiom != ui::UserInterfaceIdiom::Phone)
            continue;
        // The largest size chosen while the text is shown, then the default again.
        {
            // The largest size lasts as long as this object. The closing brace ends it, and the
            // check after the block then expects 13 again in the same open page.
            uitest::LookSetUp largest({ui::UserInterfaceIdiom::Phone, false, true});
            // The page is restyled after the setting changes, not within the same call, hence the
            // wait before the size and the wrapping are judged.
            EXPECT_TRUE(testsupport::waitUntil([&] { return textSize(*preview) == 39; }));
            EXPECT_TRUE(wrapsInside(*preview));
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return textSize(*preview) == 13; }));
    }
}

// One controller shows several items in turn. Replacing an item, even with nothing, is not
// closing: after three changes and the controller's end, the recorded codes must hold a single
// entry.
TEST(DocumentPreview, ChangingTheItemShowsTheNewOneAndClosingReportsCodeOne) {
    QTemporaryDir dir;
    const QString first = writeFile(dir, u"first.txt"_s, "The first document.\n");
    const QString second = writeFile(dir, u"second.txt"_s, "The second document.\n");
    // Declared before the preview because the completion blocks write into it by reference, the
    // last time when the preview is destroyed.
    std::vector<unsigned> codes;
    auto preview = std::make_shared<WebViewDocumentPreviewController>(
        itemForFile(first, u"first.txt"_s, u"text/plain"_s, {}, true,
                    [&](unsigned code) { codes.push_back(code); }),
        DocumentPreviewDispositionAttachmentList, sharedDevice(false));
    {
        Host host(preview);
        ASSERT_TRUE(waitForState(*preview, State::Rendered));
        // This item has no completion block, so nothing could be recorded for it. The first item
        // had one, and a code reported on its replacement would show up as an extra entry at the
        // end.
        preview->setAttachmentPreviewItem(itemForFile(second, u"second.txt"_s, u"text/plain"_s));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                // The state alone is not enough: right after the change it may still be Rendered
                // from the first document. Asking for the new text as well makes sure the second
                // one has arrived.
                return preview->paneState() == State::Rendered &&
                       preview->webView()->plainText().contains(u"The second document."_s);
            },
            30));
        // A null item is allowed and takes effect at once, so the state is read without waiting.
        // The pane then shows its "no file selected" overlay.
        preview->setAttachmentPreviewItem(nullptr);
        EXPECT_EQ(preview->paneState(), State::NoItem);
        EXPECT_FALSE(preview->noFileSelectedView()->isHidden());
        preview->setAttachmentPreviewItem(itemForFile(first, u"first.txt"_s, u"text/plain"_s, {}, true,
                                                      [&](unsigned code) { codes.push_back(code); }));
        ASSERT_TRUE(waitForState(*preview, State::Rendered));
        // Emptying the navigation drops its share of the preview. The test's own pointer, released
        // after the host is gone, is then what ends the controller and triggers the report.
        host.navigation->setViewControllers({});
    }
    preview.reset();
    EXPECT_EQ(codes, std::vector<unsigned>{DocumentPreviewCompletionClosed});
}

// First half: which applications are offered for a type, and in which order, from entries in a
// user's folder and a system folder. Second half: how an Exec value and a file become an argument
// list.
TEST(DesktopApplications, AssociationsAndCommandLines) {
    QTemporaryDir home;
    QTemporaryDir system;
    // The variables changed below are the ones listed here; a further one set in this test belongs
    // in this list too.
    testsupport::ScopedEnvironment environment(
        {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"});
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The system's folder last, for its MIME database (parent types); its own entries may follow ours.
    qputenv("XDG_DATA_DIRS", (system.path() + u":/usr/share"_s).toUtf8());
    // The configuration folders are redirected as well as the data folders. Otherwise the defaults
    // and removals in the mimeapps.list of whoever runs the test could change the order checked
    // below.
    qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toUtf8());
    qputenv("XDG_CONFIG_DIRS", system.filePath(u"config"_s).toUtf8());
    QDir().mkpath(home.filePath(u"applications"_s));
    QDir().mkpath(system.filePath(u"applications"_s));
    QDir().mkpath(home.filePath(u"config"_s));
    // Each entry starts with the group header and Type=Application, so the bodies below hold just
    // the keys that make them differ.
    const auto entry = [](const QString& folder, const QString& id, const QString& body) {
        QFile file(folder + u"/applications/"_s + id);
        file.open(QIODevice::WriteOnly);
        file.write((u"[Desktop Entry]\nType=Application\n"_s + body).toUtf8());
    };
    // The user's folder comes before the system's, so this entry hides the one with the same file
    // name written next. The translated name is there to show that the plain Name is used.
    entry(home.path(), u"viewer.desktop"_s,
          u"Name=Viewer\nName[de]=Betrachter\nExec=viewer %f\nMimeType=application/pdf;\n"_s);
    // Same identifier as the user's entry above. Neither its name nor a second "Viewer" may
    // replace that entry in the list.
    entry(system.path(), u"viewer.desktop"_s, u"Name=Shadowed\nExec=other %f\nMimeType=application/pdf;\n"_s);
    // Handles two types: for PDF it is named as the default further down, and as a text handler it
    // is also expected for CSV.
    entry(system.path(), u"editor.desktop"_s,
          u"Name=Editor\nExec=editor --open=%u\nMimeType=application/pdf;text/plain;\n"_s);
    // Hidden=true means the entry counts as deleted, although its type would match.
    entry(system.path(), u"hidden.desktop"_s,
          u"Name=Hidden\nHidden=true\nExec=hidden %f\nMimeType=application/pdf;\n"_s);
    // TryExec names a program that does not exist, so the application is treated as not installed.
    entry(system.path(), u"gone.desktop"_s,
          u"Name=Gone\nTryExec=/nonexistent/program\nExec=gone\nMimeType=application/pdf;\n"_s);
    // A complete and valid entry that drops out solely because of the [Removed Associations] group
    // written below.
    entry(system.path(), u"removed.desktop"_s,
          u"Name=Removed\nExec=removed %F\nMimeType=application/pdf;\n"_s);
    entry(system.path(), u"texts.desktop"_s, u"Name=Texts\nExec=texts %f\nMimeType=text/plain;\n"_s);
    // A program that needs a terminal is left out, since the hand-over has no terminal to give it.
    entry(system.path(), u"console.desktop"_s,
          u"Name=Console Viewer\nTerminal=true\nExec=less %f\nMimeType=application/pdf;\n"_s);
    QFile list(home.filePath(u"config/mimeapps.list"_s));
    list.open(QIODevice::WriteOnly);
    list.write("[Default Applications]\napplication/pdf=editor.desktop;\n"
               "[Removed Associations]\napplication/pdf=removed.desktop;\n");
    // Closed by hand because the QFile lives until the end of the test. Without this the lookup
    // below could read a file whose contents are still in the buffer.
    list.close();

    QStringList names;
    for (const auto& application : fnd::DesktopApplications::applicationsForMimeType(u"application/pdf"_s))
        names << application.name;
    // At least two, not exactly two: the machine's own PDF applications under /usr/share may
    // follow. Stopping here also keeps the next check from comparing too short a list.
    ASSERT_GE(names.size(), 2);
    // Editor comes first although Viewer lies in the user's folder, because the default
    // application goes ahead of the rest.
    EXPECT_EQ(names.mid(0, 2), (QStringList{u"Editor"_s, u"Viewer"_s}));
    for (const QString& left :
         {u"Shadowed"_s, u"Hidden"_s, u"Gone"_s, u"Removed"_s, u"Texts"_s, u"Console Viewer"_s})
        EXPECT_FALSE(names.contains(left)) << left.toStdString();
    // A CSV file is also a plain text: the text handlers follow those of its own type.
    names.clear();
    for (const auto& application : fnd::DesktopApplications::applicationsForMimeType(u"text/csv"_s))
        names << application.name;
    // Neither entry names text/csv, so both are found through its parent type. A missing Texts
    // gives index -1 and fails here; a missing Editor gives -1 and would pass, which is why the
    // next line checks it separately.
    EXPECT_LT(names.indexOf(u"Editor"_s), names.indexOf(u"Texts"_s)) << names.join(u", "_s).toStdString();
    EXPECT_GE(names.indexOf(u"Editor"_s), 0);

    // Command lines: quoting, escapes and field codes, no shell.
    struct Case {
        const char* exec;
        QStringList arguments;
    };
    // A name that a shell would split at the spaces and partly run as commands. It must arrive as
    // a single argument with its characters unchanged.
    const QString file = u"/tmp/a $(rm -rf ~) `x`.pdf"_s;
    // What %U should turn into: the file's URL, with the characters a URL cannot hold
    // percent-encoded.
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    // The file takes the place of %f or %F, and its URL that of %U. %c becomes the application's
    // name, %i adds no argument here and %% becomes one percent sign. The last two commands have
    // no file code, so the file is added at the end.
    const Case cases[] = {
        {"viewer %f", {u"viewer"_s, file}},
        {"viewer %U --flag", {u"viewer"_s, url, u"--flag"_s}},
        {"\"/opt/my viewer/bin\" --title=%c %i %F", {u"/opt/my viewer/bin"_s, u"--title=Viewer"_s, file}},
        // A quote inside quotes is written \\" (the value's own escape first, then the quoting's).
        {"viewer \"quoted \\\\\"arg\\\\\"\" 100%%", {u"viewer"_s, u"quoted \"arg\""_s, u"100%"_s, file}},
        {"viewer", {u"viewer"_s, file}},
    };
    for (const Case& c : cases) {
        fnd::DesktopApplication application{u"viewer.desktop"_s, u"Viewer"_s, {}, QString::fromUtf8(c.exec)};
        // The result is an argument list or an error, so it is tested before it is dereferenced.
        // Nothing is started here; only the list is compared.
        const auto arguments = fnd::DesktopApplications::argumentsForFile(application, file);
        ASSERT_TRUE(arguments.ok()) << c.exec;
        EXPECT_EQ(*arguments, c.arguments) << c.exec;
    }
    // A quote that is never closed makes the whole command an error, rather than being closed by
    // guesswork.
    fnd::DesktopApplication broken{u"b.desktop"_s, u"B"_s, {}, u"viewer \"unterminated"_s};
    EXPECT_FALSE(fnd::DesktopApplications::argumentsForFile(broken, file).ok());
}

// Looks at the PDF view without a preview around it. Loading reports whether the bytes are a
// readable document, and the page count has to agree with that report.
TEST(PdfDocumentView, ReadsADocumentAndRefusesWhatIsNoneOrIsDamaged) {
    QFile fixture(kDataDir + u"/report.pdf"_s);
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray report = fixture.readAll();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // Two rows fix how far the header may be from the start: 200 bytes of blanks before it are
    // accepted, 2000 bytes are not. The damaged row has a proper header, so finding the header is
    // not enough to count as readable.
    const std::vector<Case> cases = {
        {"a document", report, true},
        {"junk before the header, as readers allow", QByteArray(200, ' ') + report, true},
        {"no PDF at all", "This is plain text named report.pdf", false},
        {"the header only after the first kilobyte", QByteArray(2000, 'x') + report, false},
        {"a damaged document", "%PDF-1.4\n1 0 obj\n<<", false},
        {"an empty file", {}, false},
    };
    QTemporaryDir dir;
    // One view loads all the cases in turn. The third follows two good ones and expects no pages,
    // so a failed load must also drop the document shown before it.
    PdfDocumentView view(QRectF(0, 0, 320, 480));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = view.loadFile(writeFile(dir, u"case.pdf"_s, c.bytes));
        // The error is read only when loading failed; on success the message is empty.
        EXPECT_EQ(loaded.ok(), c.readable) << (loaded ? "" : loaded.error().description().toStdString());
        EXPECT_EQ(view.pageCount() > 0, c.readable);
    }
}

// Follows the bytes from the stored file through the check and the share sheet to a started
// program, which reports the name, folder and digest it was given. Then it covers the two ways a
// copy's folder goes away: leaving the foreground, and the preview closing.
TEST(OpenIn, TheCheckedBytesGoToTheChosenApplicationUnderTheDisplayNameAndTheCopyGoesAfterwards) {
    QTemporaryDir dir;
    RecordingApplication recorder(u"Figure Recorder"_s, u"application/pdf"_s);
    QFile pdf(kDataDir + u"/report.pdf"_s);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // The stored name and the display name differ on purpose: the receiving application has to see
    // the display name.
    const QString stored = writeFile(dir, u"0C1F2E3D.pdf"_s, bytes);
    // The semicolon, the parentheses and $HOME would all mean something to a shell. The name comes
    // back unchanged only if it is passed on as a plain argument.
    const QString displayName = u"Q3 figures (final; $HOME).pdf"_s;

    auto preview = std::make_shared<WebViewDocumentPreviewController>(
        itemForFile(stored, displayName, u"application/pdf"_s, sha256Of(bytes)),
        DocumentPreviewDispositionAttachmentList, sharedDevice(true));
    // Held by pointer so that the test can end the host before the preview near the bottom, while
    // the path of the second copy is still at hand.
    auto host = std::make_unique<Host>(preview);
    ASSERT_TRUE(waitForState(*preview, State::Rendered));
    EXPECT_EQ(preview->shownKind(), DocumentKind::Pdf);
    EXPECT_TRUE(testsupport::waitUntil([&] { return host->hasInk(QRectF(20, 60, 300, 200)); }, 15));
    // Changed on disk after the check: what goes out is what was checked.
    writeFile(dir, u"0C1F2E3D.pdf"_s, "tampered");

    // The share button, tapped: the sheet names the application; its row, tapped, hands over.
    ASSERT_TRUE(preview->documentShareButton()->isEnabled());
    auto* shareView = preview->documentShareButton()->customView().get();
    ASSERT_NE(shareView, nullptr);
    uitest::tap(*shareView);
    ASSERT_NE(preview->openInMenu(), nullptr);
    const auto applications = preview->openInMenu()->applications();
    // Exactly one match is required, because the tap below goes to the first row. An additional
    // PDF application found on the machine would fail here instead of being started.
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications.front().name, u"Figure Recorder"_s);
    CustomActionSheet* sheet = preview->openInMenu()->sheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet fades in. Waiting for full opacity and then laying out makes sure the row has its
    // final place before it is photographed and tapped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }, 5));
    host->window->layoutIfNeeded();
    host->saveScreenshot(u"open_in_sheet_phone"_s);
    const auto row = sheet->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, 0));
    ASSERT_TRUE(row);
    uitest::tap(*row);
    // An empty record means that the program reported nothing, so the test stops before comparing
    // single fields.
    const QJsonObject got = recorder.takeRecord();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.value(u"name"_s).toString(), displayName);
    EXPECT_EQ(got.value(u"sha256"_s).toString(), sha256Of(bytes));
    const QString folder = got.value(u"folder"_s).toString();
    EXPECT_TRUE(folder.startsWith(fnd::Paths::join(
        fnd::Paths::documentsDirectory(), FileManagerAttachments::kUnobfuscatedAttachmentsDirectory)));
    // The folder must still be there after the program has started, since the application may read
    // the file at any time while the hand-over lasts.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The mask keeps the permission bits of group and others, and none may be set. A mode of 0600
    // gives 0, while 0644 would give 044 and fail.
    EXPECT_EQ(testsupport::permissionsOf(folder + u'/' + displayName) & 0077, 0);

    // A second hand-over gets a folder of its own; leaving the foreground ends the first's.
    const auto first = preview->openInMenu()->copyUrl();
    ASSERT_TRUE(first);
    // The folder is checked directly after the post, with no waiting, so the copy has to be
    // deleted while the notification is being delivered.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The preview closing ends any hand-over it still owns.
    ASSERT_TRUE(preview->openInMenu()->openWithApplication(applications.front()).ok());
    const auto second = preview->openInMenu()->copyUrl();
    ASSERT_TRUE(second);
    // The last part of the path is the file's name, so its parent is the folder made for this
    // hand-over; it must not reuse the first one's.
    EXPECT_NE(QFileInfo(second->path()).path(), folder);
    // No notification is posted this time. With the host and then the preview gone, the folder has
    // to be removed by the preview's own end.
    host.reset();
    preview.reset();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(second->path()).path()));
}

// The first part plays a real tone to the point where the position moves, in two looks. The second
// offers bytes that cannot be decoded, which must end in the overlay and not in a player that
// waits for ever.
TEST(MediaPreview, PlaysTheToneTitledByItsDisplayNameAndRefusesWhatItCannotRead) {
    // Needed before any player is made: without a sound output the position might not move, and
    // the wait for it below would run out.
    ASSERT_TRUE(AudioServer::start());
    QFile tone(kDataDir + u"/tone.mp3"_s);
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    const QByteArray bytes = tone.readAll();
    QTemporaryDir dir;
    const QString stored = writeFile(dir, u"7A2B.mp3"_s, bytes);
    // Two looks cover both device kinds and both reading directions: the phone left to right, the
    // tablet right to left.
    for (const Look& look : {Look{ui::UserInterfaceIdiom::Phone, false, false},
                             Look{ui::UserInterfaceIdiom::Pad, true, false}}) {
        std::vector<unsigned> codes;
        auto media = std::make_shared<QLDocumentPreviewController>(
            itemForFile(stored, u"Greeting tone.mp3"_s, u"audio/mpeg"_s, sha256Of(bytes), false,
                        [&](unsigned code) { codes.push_back(code); }),
            sharedDevice(true));
        {
            Host host(media, look);
            // The file is checked and opened in the background, so the controls are not used
            // before the Ready state is reached.
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return media->state() == QLDocumentPreviewController::State::Ready; }, 30));
            EXPECT_EQ(media->title(), u"Greeting tone.mp3"_s);
            // Sharing is off for this item: the action button stays disabled.
            EXPECT_FALSE(media->actionButton()->isEnabled());
            uitest::tap(*media->playButton());
            // Read straight after the tap without a wait, so the button has to start the player
            // within the handling of the tap.
            EXPECT_EQ(media->player()->playbackState(), QMediaPlayer::PlayingState);
            // It plays (into the test's sound server): the position moves, the tone's two seconds are known.
            ASSERT_TRUE(testsupport::waitUntil([&] { return media->player()->position() > 300; }, 20));
            // Position and duration are in milliseconds. The bounds of 1500 and 2600 leave room on
            // both sides of two seconds, as the length a decoder reports for an MP3 need not be
            // exact.
            ASSERT_TRUE(testsupport::waitUntil([&] { return media->player()->duration() > 1500; }, 10));
            EXPECT_LT(media->player()->duration(), 2600);
            // Only the end of the label is compared, because the elapsed time in front of it
            // changes while the tone plays.
            EXPECT_TRUE(media->timeLabel()->text().endsWith(u"0:02"_s))
                << media->timeLabel()->text().toStdString();
            host.window->layoutIfNeeded();
            host.saveScreenshot(u"media_preview"_s + (u"_"_s + look.name()));
            // Takes the controller out of the navigation while the host still exists, so that the
            // reset after the block releases it and the closing code can be checked in each look.
            host.navigation->setViewControllers({});
        }
        media.reset();
        EXPECT_EQ(codes, std::vector<unsigned>{DocumentPreviewCompletionClosed});
    }

    // Bytes no decoder reads: "Can't Open File" with its share action.
    const QString junk = writeFile(dir, u"junk.mp3"_s, QByteArray(4096, '\x5a'));
    // Name and type both promise an MP3, so the item gets as far as the player. The refusal
    // therefore comes from failing to decode the bytes, not from the item's kind.
    auto refused = std::make_shared<QLDocumentPreviewController>(
        itemForFile(junk, u"broken.mp3"_s, u"audio/mpeg"_s), sharedDevice(false));
    Host host(refused);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return refused->state() == QLDocumentPreviewController::State::Failed; }, 30));
    // Stops here if the overlay was never made, as the next line dereferences it.
    ASSERT_NE(refused->unsupportedAttachmentView(), nullptr);
    EXPECT_EQ(refused->unsupportedAttachmentView()->disposition(), DocumentOverlayUnsupportedFile);
    // Unlike a file that failed the digest check, one that merely cannot be played may still be
    // handed on, so the action button is enabled.
    EXPECT_TRUE(refused->actionButton()->isEnabled());
    host.saveScreenshot(u"media_preview_unreadable_phone"_s);
}

} // namespace document_preview_test

namespace document_preview_test {
// The recorded type says nothing about a picture, so the kind has to come from the extension. The
// page is then asked about its image element, which shows both that the bytes were decoded and how
// the picture is addressed.
TEST(DocumentPreview, APictureIsDrawnFromTheCheckedCopyWhateverTypeWasRecorded) {
    QTemporaryDir dir;
    // The width and height differ, so the 40 read back from the page below cannot be a mixed-up
    // height.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const QString path = dir.filePath(u"0A1B.png"_s);
    ASSERT_TRUE(image.save(path));
    auto preview = std::make_shared<WebViewDocumentPreviewController>(
        itemForFile(path, u"Site plan <draft> 50%.png"_s, u"application/octet-stream"_s),
        DocumentPreviewDispositionAttachmentList, sharedDevice(false));
    Host host(preview);
    // Waits for the check to end, not for success. A wrong outcome then fails at once on the next
    // line and shows its state, instead of using up the 30 seconds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->paneState() != State::Checking; }, 30));
    EXPECT_EQ(preview->paneState(), State::Rendered);
    // naturalWidth stays 0 until the picture has been loaded and decoded, so 40 proves more than
    // the presence of the element.
    EXPECT_EQ(preview->webView()->stringByEvaluatingJavaScriptFromString(
                  u"document.getElementById('attachment-image').naturalWidth"_s),
              u"40"_s);
    // The page names the picture by its file name, escaped and percent-encoded, the extension letters
    // and digits only.
    EXPECT_EQ(preview->webView()->stringByEvaluatingJavaScriptFromString(
                  u"document.getElementById('attachment-image').getAttribute('src')"_s),
              u"cid:Site%20plan%20_draft_%2050%25.png"_s);
}
} // namespace document_preview_test

namespace document_preview_toolbar_test {

using namespace Qt::StringLiterals;
using namespace preview_test_support;

// A stand-in for the attachment screens' row actions: a row the case sets, recording each call.
struct StandInRowActions : DocumentPreviewAttachmentActions {
    // Empty means that the row no longer exists, which is different from a row whose message was
    // deleted. Tests change it between steps, and the next call of row sees the change.
    std::optional<DocumentPreviewAttachmentRow> current;
    bool offlineAllowed = true;
    QStringList calls;
    // Holds the callback of the last removal until the test runs it, so the test decides when the
    // removal is finished.
    std::function<void()> removed;

    // The identifier is ignored, so the tests can use any number for it; the answer depends on the
    // current row alone.
    std::optional<DocumentPreviewAttachmentRow> row(const store::ManagedObjectID&) override {
        return current;
    }
    bool isOfflineDocumentAllowed() override { return offlineAllowed; }
    // Updates the row as well as recording the call, so that a toolbar built afterwards offers the
    // removal. It writes through the optional, so a row has to be set before this is called.
    void markOffline(ui::ViewController&, const store::ManagedObjectID&) override {
        calls << u"markOffline"_s;
        current->markedForOffline = true;
    }
    // The mark on the row stays as it was, and the callback is not run here. A test that needs the
    // unmarked row afterwards has to set it itself.
    void markNotOffline(ui::ViewController&, const store::ManagedObjectID&,
                        std::function<void()> done) override {
        calls << u"markNotOffline"_s;
        removed = std::move(done);
    }
    void attachToMessage(ui::ViewController&, const store::ManagedObjectID&) override {
        calls << u"attach"_s;
    }
    // The two ways of showing the mail are recorded differently, so a test can tell which one the
    // preview asked for.
    void showMessage(ui::ViewController&, const store::ManagedObjectID&, bool modal) override {
        calls << (modal ? u"showMessage modal"_s : u"showMessage pushed"_s);
    }
};

// The toolbar's items by accessibility identifier ("-" a space).
QStringList itemNames(const std::vector<std::shared_ptr<ui::BarButtonItem>>& items) {
    // Dropping "Document" from the identifiers keeps the expected lists short. Spaces are
    // recognised by having no identifier, so a button without one would be listed as a space too.
    QStringList names;
    for (const auto& item : items)
        names << (item->accessibilityIdentifier().isEmpty()
                      ? u"-"_s
                      : item->accessibilityIdentifier().remove(u"Document"_s));
    return names;
}

// Compares the complete list in order, spaces included, for combinations of disposition, row,
// offline policy and device. It asks for the array directly and puts nothing on screen.
TEST(DocumentPreviewToolbar, ItemsFollowTheDispositionTheRowAndThePolicy) {
    QTemporaryDir dir;
    const QString path = document_preview_test::writeFile(dir, u"plan.txt"_s, "The plan.\n");
    const auto id = store::ManagedObjectID::make(nullptr, 7, u"store"_s);
    struct Case {
        const char* name;
        unsigned disposition;
        bool withId;
        std::optional<DocumentPreviewAttachmentRow> row;
        bool offlineAllowed;
        ui::UserInterfaceIdiom idiom;
        QStringList items;
    };
    const auto phone = ui::UserInterfaceIdiom::Phone;
    // In a row the first value says the message is deleted, the second that the file is marked for
    // offline use. A zip entry has no identifier and keeps sharing; an identifier whose row is
    // gone leaves no items at all. Without the offline button the phone's list starts with the
    // attach button, while the tablet's keeps a leading space.
    const Case cases[] = {
        {"picker",
         DocumentPreviewDispositionPicker,
         true,
         DocumentPreviewAttachmentRow{},
         true,
         phone,
         {u"-"_s, u"AttachToMessageButton"_s}},
        {"zip entry",
         DocumentPreviewDispositionAttachmentList,
         false,
         std::nullopt,
         true,
         phone,
         {u"-"_s, u"ShareButton"_s}},
        {"row",
         DocumentPreviewDispositionBrowser,
         true,
         DocumentPreviewAttachmentRow{},
         true,
         phone,
         {u"SaveOfflineButton"_s, u"-"_s, u"AttachButton"_s, u"-"_s, u"ShareButton"_s}},
        {"offline row",
         DocumentPreviewDispositionBrowser,
         true,
         DocumentPreviewAttachmentRow{false, true},
         true,
         phone,
         {u"RemoveOfflineButton"_s, u"-"_s, u"AttachButton"_s, u"-"_s, u"ShareButton"_s}},
        {"offline files disallowed",
         DocumentPreviewDispositionAttachmentList,
         true,
         DocumentPreviewAttachmentRow{},
         false,
         phone,
         {u"AttachButton"_s, u"-"_s, u"ShareButton"_s}},
        {"row gone", DocumentPreviewDispositionAttachmentList, true, std::nullopt, true, phone, {}},
        {"tablet",
         DocumentPreviewDispositionBrowser,
         true,
         DocumentPreviewAttachmentRow{},
         false,
         ui::UserInterfaceIdiom::Pad,
         {u"-"_s, u"AttachButton"_s, u"-"_s, u"ShareButton"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the preview is made and ended with each round, so the tablet case does not
        // affect the ones around it.
        uitest::LookSetUp look(uitest::Look{c.idiom});
        auto actions = std::make_shared<StandInRowActions>();
        actions->current = c.row;
        actions->offlineAllowed = c.offlineAllowed;
        // Built directly instead of through itemForFile, because these cases need to set the
        // identifier, or leave it out, themselves.
        auto item = std::make_shared<AttachmentPreviewItem>(
            fnd::Url::fromFilePath(path), QString(), u"plan.txt"_s, u"text/plain"_s, true,
            c.withId ? std::optional(id) : std::nullopt, nullptr, AttachmentPreviewItem::handOverCopyBlock(),
            AttachmentPreviewItem::handOverCopyDeleteBlock());
        WebViewDocumentPreviewController preview(item, c.disposition, {[] { return false; }, actions});
        EXPECT_EQ(itemNames(preview.toolBarArray()), c.items);
    }
}

// The right bar item: the show-message button in the browser's own preview of a row that exists,
// on the phone and on the tablet; nothing for a zip entry, a row that is gone, an attachment list's
// preview or the picker's. Tapped on the painted bar, it asks for the row's mail, pushed (no split
// view around the preview).
TEST(DocumentPreviewToolbar, TheBrowsersPreviewLeadsBackToTheMailOfItsRow) {
    QTemporaryDir dir;
    const QString path = document_preview_test::writeFile(dir, u"plan.txt"_s, "The plan.\n");
    const auto id = store::ManagedObjectID::make(nullptr, 11, u"store"_s);
    struct Case {
        const char* name;
        unsigned disposition;
        bool withId;
        std::optional<DocumentPreviewAttachmentRow> row;
        ui::UserInterfaceIdiom idiom;
        bool offered;
    };
    const auto phone = ui::UserInterfaceIdiom::Phone;
    const auto tablet = ui::UserInterfaceIdiom::Pad;
    // The "message gone" row still offers the button: the row exists, and dealing with the deleted
    // message is left to the action. What removes the button is a missing identifier, a missing
    // row or another disposition.
    const Case cases[] = {
        {"browser", DocumentPreviewDispositionBrowser, true, DocumentPreviewAttachmentRow{}, phone, true},
        {"browser, tablet", DocumentPreviewDispositionBrowser, true, DocumentPreviewAttachmentRow{}, tablet,
         true},
        {"browser, message gone", DocumentPreviewDispositionBrowser, true,
         DocumentPreviewAttachmentRow{true, false}, phone, true},
        {"browser, zip entry", DocumentPreviewDispositionBrowser, false, std::nullopt, phone, false},
        {"browser, row gone", DocumentPreviewDispositionBrowser, true, std::nullopt, phone, false},
        {"attachment list", DocumentPreviewDispositionAttachmentList, true, DocumentPreviewAttachmentRow{},
         phone, false},
        {"attachment list, tablet", DocumentPreviewDispositionAttachmentList, true,
         DocumentPreviewAttachmentRow{}, tablet, false},
        {"picker", DocumentPreviewDispositionPicker, true, DocumentPreviewAttachmentRow{}, phone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uitest::Look look{c.idiom};
        auto actions = std::make_shared<StandInRowActions>();
        actions->current = c.row;
        auto item = std::make_shared<AttachmentPreviewItem>(
            fnd::Url::fromFilePath(path), QString(), u"plan.txt"_s, u"text/plain"_s, true,
            c.withId ? std::optional(id) : std::nullopt, nullptr, AttachmentPreviewItem::handOverCopyBlock(),
            AttachmentPreviewItem::handOverCopyDeleteBlock());
        auto preview = std::make_shared<WebViewDocumentPreviewController>(
            item, c.disposition, DocumentPreviewServices{[] { return false; }, actions});
        // A plain controller at the bottom, so that the preview is pushed on top of something, as
        // it would be from a list.
        auto under = std::make_shared<ui::ViewController>();
        Host host(under, look);
        host.navigation->pushViewController(preview, false);
        host.window->layoutIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return preview->paneState() == WebViewDocumentPreviewController::PaneState::Rendered; },
            30));
        host.window->layoutIfNeeded();
        // The items are compared first, then the window is searched. That catches both an item
        // that is set but not painted and a button left on the bar without an item.
        EXPECT_EQ(itemNames(preview->navigationItem().rightBarButtonItems()),
                  c.offered ? QStringList{u"ShowMessageButton"_s} : QStringList{});
        if (!c.offered) {
            EXPECT_FALSE(uitest::findVisible(*host.window, u"DocumentShowMessageButton"_s));
            continue;
        }
        // The row with the deleted message runs in the same phone look, and its picture would
        // overwrite the first one under the same name, so it is left out.
        if (c.disposition == DocumentPreviewDispositionBrowser && c.row && !c.row->deleted)
            host.saveScreenshot(u"document_preview_show_message_"_s + look.name());
        ASSERT_TRUE(uitest::activate(*host.window, u"DocumentShowMessageButton"_s));
        EXPECT_EQ(actions->calls, QStringList{u"showMessage pushed"_s});
    }
}

// One preview and one set of actions go through all the steps, so the order matters: each step
// starts with the row and the toolbar that the one before it left behind.
TEST(DocumentPreviewToolbar, TheButtonsMarkAttachAndRefuseWhenTheMessageIsGone) {
    QTemporaryDir dir;
    const QString path = document_preview_test::writeFile(dir, u"plan.txt"_s, "The plan, to be attached.\n");
    const auto id = store::ManagedObjectID::make(nullptr, 9, u"store"_s);
    auto actions = std::make_shared<StandInRowActions>();
    actions->current = DocumentPreviewAttachmentRow{};
    std::vector<unsigned> codes;
    auto item = std::make_shared<AttachmentPreviewItem>(
        fnd::Url::fromFilePath(path), QString(), u"plan.txt"_s, u"text/plain"_s, true, id,
        [&](unsigned code) { codes.push_back(code); }, AttachmentPreviewItem::handOverCopyBlock(),
        AttachmentPreviewItem::handOverCopyDeleteBlock());
    auto preview = std::make_shared<WebViewDocumentPreviewController>(
        item, DocumentPreviewDispositionBrowser, DocumentPreviewServices{[] { return false; }, actions});
    auto under = std::make_shared<ui::ViewController>();
    Host host(under);
    host.navigation->pushViewController(preview, false);
    host.window->layoutIfNeeded();
    // The items are searched anew at each tap, because marking a file replaces them. ASSERT_TRUE
    // and FAIL leave just this lambda, so the test itself goes on and shows what else breaks.
    const auto tapItem = [&](const QString& name) {
        for (const auto& each : preview->toolbarItems())
            if (each->accessibilityIdentifier() == u"Document"_s + name) {
                ASSERT_TRUE(each->barView());
                uitest::tap(*each->barView());
                host.window->layoutIfNeeded();
                return;
            }
        FAIL() << "no item " << name.toStdString();
    };
    // Gives null when nothing is presented, and also when something other than an alert is, so it
    // can be polled until the alert appears.
    const auto presentedAlert = [&]() -> std::shared_ptr<ui::AlertController> {
        ui::ViewController* shown = host.navigation->presentedViewController();
        return shown ? std::dynamic_pointer_cast<ui::AlertController>(shown->shared_from_this()) : nullptr;
    };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return preview->paneState() == WebViewDocumentPreviewController::PaneState::Rendered; }, 30));
    EXPECT_FALSE(host.navigation->isToolbarHidden());
    host.saveScreenshot(u"document_preview_toolbar_phone"_s);

    // Save offline: marked, and the switch turns into the removal.
    tapItem(u"SaveOfflineButton"_s);
    EXPECT_EQ(actions->calls, QStringList{u"markOffline"_s});
    // The first item has changed after the tap without the test setting the toolbar again, so the
    // preview refreshed it itself.
    EXPECT_EQ(itemNames(preview->toolbarItems()).front(), u"RemoveOfflineButton"_s);
    // Remove from offline: once an orphan's removal is done, the preview goes.
    tapItem(u"RemoveOfflineButton"_s);
    // Checked before it is called: an empty std::function would throw instead of giving a readable
    // failure.
    ASSERT_TRUE(actions->removed);
    actions->removed();
    // The preview leaves in response to the callback, not to the tap. Arriving back at the
    // controller underneath shows that one level was popped.
    EXPECT_TRUE(testsupport::waitUntil([&] { return host.navigation->topViewController() == under.get(); }));
    // The same preview is pushed again, since the test still holds it. It has to work after having
    // been popped once.
    host.navigation->pushViewController(preview, false);
    host.window->layoutIfNeeded();
    tapItem(u"AttachButton"_s);
    EXPECT_EQ(actions->calls.last(), u"attach"_s);

    // The message gone: attach says the file cannot be shared, the switch that it cannot be saved.
    struct Refusal {
        std::optional<DocumentPreviewAttachmentRow> row;
        QString button, title;
    };
    const Refusal refusals[] = {
        {DocumentPreviewAttachmentRow{true, false}, u"AttachButton"_s, u"Cannot Share File"_s},
        {DocumentPreviewAttachmentRow{true, false}, u"SaveOfflineButton"_s, u"Cannot Save File"_s},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.title.toStdString());
        // The toolbar is built while the row is still alive, and the row changes afterwards. The
        // buttons must therefore look at the row when they are tapped and not rely on what it was
        // when they were made.
        preview->setPreviewToolbarItems(preview->toolBarArray(), false);
        actions->current = refusal.row;
        // The number of recorded calls must stay the same across the tap: a refused button shows
        // its alert and does not reach the action.
        const qsizetype before = actions->calls.size();
        tapItem(refusal.button);
        std::shared_ptr<ui::AlertController> alert;
        // The assignment inside the condition keeps the alert that ended the wait, so the checks
        // below look at that same object.
        ASSERT_TRUE(testsupport::waitUntil([&] { return (alert = presentedAlert()) != nullptr; }));
        EXPECT_EQ(alert->title(), refusal.title);
        EXPECT_EQ(alert->message(), u"The message the file was attached to has been deleted."_s);
        EXPECT_EQ(actions->calls.size(), before);
        host.saveScreenshot(u"document_preview_"_s +
                            (refusal.button == u"AttachButton"_s ? u"cannot_share"_s : u"cannot_save"_s));
        host.navigation->dismissViewControllerAnimated(false);
        // The second round needs this. The row was still marked from the offline step, and with a
        // marked row the rebuilt toolbar would offer the removal, leaving no SaveOfflineButton to
        // tap.
        actions->current = DocumentPreviewAttachmentRow{false, false};
    }
    // The preview was popped and pushed again and showed two alerts, yet no code was reported: the
    // test has held it all along, and leaving the navigation is not closing.
    EXPECT_TRUE(codes.empty());
}

// In the picker the attach button answers through the completion block instead of the row actions,
// so the services here have none. Attaching does not end the preview: the closing code comes
// separately, once it is released.
TEST(DocumentPreviewToolbar, ThePickersAttachReportsCodeZero) {
    QTemporaryDir dir;
    const QString path = document_preview_test::writeFile(dir, u"pick.txt"_s, "Picked.\n");
    std::vector<unsigned> codes;
    auto preview = std::make_shared<WebViewDocumentPreviewController>(
        itemForFile(path, u"pick.txt"_s, u"text/plain"_s, {}, true,
                    [&](unsigned code) { codes.push_back(code); }),
        DocumentPreviewDispositionPicker, DocumentPreviewServices{[] { return false; }});
    {
        Host host(preview);
        ASSERT_EQ(itemNames(preview->toolbarItems()), (QStringList{u"-"_s, u"AttachToMessageButton"_s}));
        host.window->layoutIfNeeded();
        ASSERT_TRUE(preview->attachToMessageButton()->barView());
        uitest::tap(*preview->attachToMessageButton()->barView());
        // Checked while the preview is still on screen: the attach code is reported at the tap,
        // once, and without the closing code.
        EXPECT_EQ(codes, std::vector<unsigned>{DocumentPreviewCompletionAttach});
        host.navigation->setViewControllers({});
    }
    preview.reset();
    // The order counts: whoever receives the codes gets the choice first and the closing second.
    EXPECT_EQ(codes,
              (std::vector<unsigned>{DocumentPreviewCompletionAttach, DocumentPreviewCompletionClosed}));
}

} // namespace document_preview_toolbar_test
