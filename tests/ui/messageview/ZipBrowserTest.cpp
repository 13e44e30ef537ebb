// The zip browser offscreen with real taps, over archives made in the test by python3's zipfile and
// Info-ZIP's zip (the password): levels and the status line, a folder pushed and its files
// extracted as python3 reads them, a nested archive opened as a root of its own without a share
// button, the temporary folders gone after Back; names that try to leave the folder ("../",
// absolute paths) stay titles and every byte lands inside the level's folder; a bomb listed with the
// size it declares stops at the reader's limits with the extraction error and leaves nothing; a
// damaged archive says it cannot be opened; an encrypted entry asks for its password, again after a
// wrong or empty one, and opens with the right one. Screenshots of the levels in the four looks and
// of the tablet's split view with a file in the document pane.
#include "../documentpreview/PreviewTestSupport.h"
#include "FileDigest.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "ui/attachments/DocumentPreviewViewControllerFactory.h"
#include "ui/attachments/ZipFileTraversalViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/documentpreview/DocumentOpenInMenu.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace zip_browser_test {

using namespace Qt::StringLiterals;

namespace {

// Makes the archives in the folder given; prints {entry name: SHA-256} of every file entry.
const char* const kMakeArchives = R"(
import hashlib, json, os, subprocess, sys, zipfile
out = sys.argv[1]
digests = {}
def put(z, name, data):
    z.writestr(name, data)
    if not name.endswith('/'):
        digests[name] = hashlib.sha256(data if isinstance(data, bytes) else data.encode()).hexdigest()
inner = os.path.join(out, 'inner-src.zip')
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_DEFLATED) as z:
    put(z, 'inner.txt', 'Inside the inner archive.\n')
with zipfile.ZipFile(os.path.join(out, 'nested.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    put(z, 'readme.txt', 'The archive readme.\n')
    put(z, 'docs/report.txt', 'Report in docs.\n' * 50)
    put(z, 'docs/sub/deep.txt', 'Deep inside.\n')
    z.writestr(zipfile.ZipInfo('empty/'), b'')
    put(z, 'inner.zip', open(inner, 'rb').read())
with zipfile.ZipFile(os.path.join(out, 'hostile.zip'), 'w') as z:
    for name in ('../escape.txt', '/tmp/absolute.txt', 'a/../../up.txt', './dot.txt'):
        info = zipfile.ZipInfo(name)
        z.writestr(info, 'hostile ' + name + '\n')
        digests[name] = hashlib.sha256(('hostile ' + name + '\n').encode()).hexdigest()
with zipfile.ZipFile(os.path.join(out, 'bomb.zip'), 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    with z.open('zeros.bin', 'w', force_zip64=True) as f:
        for _ in range(64):
            f.write(b'\0' * (1 << 20))
with open(os.path.join(out, 'broken.zip'), 'wb') as f:
    f.write(b'PK\3\4' + os.urandom(300))
src = os.path.join(out, 'locked-src')
os.makedirs(src)
with open(os.path.join(src, 'secret.txt'), 'w') as f:
    f.write('The locked figures.\n' * 10)
digests['secret.txt'] = hashlib.sha256(('The locked figures.\n' * 10).encode()).hexdigest()
subprocess.run(['zip', '-q', '-P', 'correct horse', os.path.join(out, 'locked.zip'), 'secret.txt'], cwd=src, check=True)
print(json.dumps(digests))
)";

using testsupport::sha256OfFile;

// Every file below the folder.
QStringList filesBelow(const QString& folder) {
    // Names starting with a dot are included, and subfolders are searched. Folders themselves are
    // not listed, so an empty result means that no file is left, not that the folder has no
    // subfolders.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

// Archives are made once and shared by all tests, which read them without changing them. Each test
// calls `open`, which shows the browser and sets `navigation`; the helpers then work on whatever
// is on top of that stack, so none of them needs to know whether the screen is a phone or a
// tablet.
class ZipBrowser : public uitest::ScreenFixture {
protected:
    // Runs the script once for the suite. A failed run leaves at the ASSERT with `digests_` still
    // null, which the teardown can delete without harm.
    static void SetUpTestSuite() {
        archives_ = new QTemporaryDir();
        const auto run = testsupport::runProgram(
            {u"/usr/bin/python3"_s, u"-c"_s, QString::fromUtf8(kMakeArchives), archives_->path()});
        ASSERT_TRUE(run && run->exitCode == 0) << (run ? run->output.toStdString() : std::string("no run"));
        digests_ = new QJsonObject(QJsonDocument::fromJson(run->output).object());
    }
    // Deleting the QTemporaryDir also removes the archives from the disk, so no browser may still
    // need them here.
    static void TearDownTestSuite() {
        delete archives_;
        delete digests_;
    }
    static QString archive(const QString& name) { return archives_->filePath(name); }
    // Looks up by the entry's full name in the archive, such as "docs/report.txt", not by the
    // title a row shows. A name the script did not record gives an empty string.
    static QString digest(const QString& entry) { return digests_->value(entry).toString(); }

    // The archive opened as the attachment table opens it: through the factory, in a navigation.
    std::shared_ptr<ZipFileTraversalViewController> open(const QString& name, bool share = true) {
        // The item carries the archive's own hash, its display name and the share flag; `share`
        // decides whether the root's share button is enabled.
        auto item = std::make_shared<AttachmentPreviewItem>(
            fnd::Url::fromFilePath(archive(name)), sha256OfFile(archive(name)), name, u"application/zip"_s,
            share, std::nullopt, nullptr, AttachmentPreviewItem::handOverCopyBlock(),
            AttachmentPreviewItem::handOverCopyDeleteBlock());
        const auto preview = DocumentPreviewViewControllerFactory::previewControllerForAttachmentPreviewItem(
            item, DocumentPreviewDispositionAttachmentList,
            DocumentPreviewServices{[] { return ZulManager::isSharedDevicesInstallation(); }});
        // In the split view the first controller is the navigation that holds the levels. Pointing
        // `navigation` at it lets `tapRow`, `titles` and `back` work on the level column just as
        // they do on a phone.
        if (const auto split = std::dynamic_pointer_cast<AppSplitViewController>(preview)) {
            show(split);
            auto master =
                std::dynamic_pointer_cast<ui::NavigationController>(split->viewControllers().front());
            navigation = master;
            return std::dynamic_pointer_cast<ZipFileTraversalViewController>(
                master->viewControllers().front());
        }
        auto browser = std::dynamic_pointer_cast<ZipFileTraversalViewController>(preview);
        EXPECT_TRUE(browser);
        // Without a split the browser becomes the root of a new navigation, and file previews are
        // pushed on that same stack.
        navigation = std::make_shared<AppNavigationController>(browser);
        show(navigation);
        return browser;
    }
    ui::ViewController* top() { return navigation ? navigation->topViewController() : nullptr; }
    // Null while a file preview is on top. The waits below use this to tell a new level from a
    // preview, and always test for null before comparing.
    ZipFileTraversalViewController* topLevel() {
        return dynamic_cast<ZipFileTraversalViewController*>(top());
    }
    // Taps the row titled `title` of the level on top.
    void tapRow(const QString& title) {
        // Laid out first so that the table has its cells. An item's index in `previewItems` is its
        // row in section 0. An ASSERT here leaves this helper but not the calling test, so callers
        // check what the tap led to.
        window->layoutIfNeeded();
        ZipFileTraversalViewController* level = topLevel();
        ASSERT_TRUE(level);
        const auto& items = level->previewItems();
        for (size_t row = 0; row < items.size(); ++row)
            if (items[row]->title == title) {
                auto* cell = level->tableView()->cellForRowAtIndexPath(
                    ui::IndexPath::forRowInSection(qsizetype(row), 0));
                ASSERT_TRUE(cell) << title.toStdString();
                uitest::tap(*cell);
                return;
            }
        // Reached when no item has the title, since a match returns from inside the loop.
        FAIL() << "no row " << title.toStdString();
    }
    // The titles in row order; empty when the level has no items and also when the top screen is
    // not a level.
    QStringList titles() {
        QStringList out;
        if (ZipFileTraversalViewController* level = topLevel())
            for (const auto& item : level->previewItems())
                out << item->title;
        return out;
    }
    // The alert over the window (null when none).
    std::shared_ptr<ui::AlertController> alert() {
        // Alerts are looked up on the window's root controller, not on the level that raised them.
        // The shared pointer lets a caller keep an alert alive and compare it with the next one.
        window->layoutIfNeeded();
        ui::ViewController* presented = window->rootViewController()->presentedViewController();
        return presented ? std::dynamic_pointer_cast<ui::AlertController>(presented->shared_from_this())
                         : nullptr;
    }
    std::shared_ptr<ui::AlertController> waitForAlert() {
        std::shared_ptr<ui::AlertController> shown;
        // The condition stores the alert it found, so the one returned is the one that ended the
        // wait. After a timeout the failure is recorded and null is returned, hence the ASSERT in
        // the callers.
        EXPECT_TRUE(testsupport::waitUntil([&] { return (shown = alert()) != nullptr; }, 30));
        return shown;
    }
    // Finds the action by its visible title and taps its real button, so the alert closes the way
    // it does for a user.
    void tapAction(ui::AlertController& shown, const QString& title) {
        for (const auto& action : shown.actions())
            if (action->title() == title) {
                uitest::tap(*shown.buttonForAction(*action));
                return;
            }
        FAIL() << "no action " << title.toStdString();
    }
    // Popped without animation, so the screen below is on top as soon as this returns. Deleting
    // the temporary folders may take longer, which is why the tests wait for that.
    void back() {
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
    // The document preview on top (phone) or in the tablet's document pane, once it rendered.
    WebViewDocumentPreviewController* waitForRenderedPreview(ui::NavigationController& where) {
        // `where` is the level's own navigation on a phone and the document pane on a tablet.
        // After a timeout the pointer may be null or a preview that has not rendered; the recorded
        // failure tells the two from success.
        WebViewDocumentPreviewController* preview = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                preview = dynamic_cast<WebViewDocumentPreviewController*>(where.topViewController());
                return preview &&
                       preview->paneState() == WebViewDocumentPreviewController::PaneState::Rendered;
            },
            30));
        return preview;
    }

    // Holds the browser alive together with the window and the test's own pointer. Tests that
    // check the cleanup must reset it.
    std::shared_ptr<ui::NavigationController> navigation;
    static QTemporaryDir* archives_;
    static QJsonObject* digests_;
};

QTemporaryDir* ZipBrowser::archives_ = nullptr;
QJsonObject* ZipBrowser::digests_ = nullptr;

TEST_F(ZipBrowser, LevelsFoldersAndNestedArchivesWithTheirFilesGoneAfterBack) {
    auto root = open(u"nested.zip"_s);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->title(), u"nested.zip"_s);
    // The order follows the archive. "docs" has no entry of its own and is derived from
    // "docs/report.txt", while "empty" comes from an explicit folder entry without files.
    EXPECT_EQ(titles(), (QStringList{u"readme.txt"_s, u"docs"_s, u"empty"_s, u"inner.zip"_s}));
    EXPECT_TRUE(root->statusMessage().startsWith(u"4 items, "_s)) << root->statusMessage().toStdString();
    ASSERT_TRUE(root->navigationItem().rightBarButtonItem());
    EXPECT_TRUE(root->navigationItem().rightBarButtonItem()->isEnabled());
    saveScreenshot(u"zip_root_phone"_s);

    // A folder: pushed as a level of its own, its file extracted as python3 wrote it.
    tapRow(u"docs"_s);
    // The new level is recognised by its address. It is a raw pointer owned by the navigation,
    // valid until the level is popped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return topLevel() && topLevel() != root.get(); }));
    ZipFileTraversalViewController* docs = topLevel();
    EXPECT_EQ(docs->title(), u"docs"_s);
    EXPECT_EQ(docs->currentLevel(), 1);
    EXPECT_EQ(titles(), (QStringList{u"report.txt"_s, u"sub"_s}));
    // The expected size is formatted by the same function from the level's items, so this checks
    // the count and the layout of the line, not a fixed number.
    EXPECT_EQ(docs->statusMessage(),
              u"2 items, "_s + ZipPreviewItems::sizeAsString(docs->previewItems()).value_or(u"?"_s));
    EXPECT_FALSE(docs->navigationItem().rightBarButtonItem());
    // Copied now because the level is gone by the time its folder is checked again.
    const QString docsFolder = docs->hostFolderURL()->path();
    EXPECT_TRUE(docsFolder.startsWith(root->hostFolderURL()->path()));
    saveScreenshot(u"zip_folder_phone"_s);
    tapRow(u"report.txt"_s);
    auto* preview = waitForRenderedPreview(*navigation);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->attachmentPreviewItem()->displayName(), u"report.txt"_s);
    // The extracted file is compared with the hash python3 took of the data it wrote, so a
    // truncated or altered extraction fails.
    EXPECT_EQ(sha256OfFile(preview->attachmentPreviewItem()->attachmentUrl().path()),
              digest(u"docs/report.txt"_s));
    EXPECT_TRUE(preview->attachmentPreviewItem()->attachmentUrl().path().startsWith(docsFolder));
    EXPECT_TRUE(preview->webView()->plainText().startsWith(u"Report in docs."_s));

    // Back out of the preview and the folder: what the folder level extracted is gone.
    back();
    // Two pops: the first leaves the preview, the second the folder level, and it is the second
    // that must remove the folder.
    back();
    EXPECT_EQ(topLevel(), root.get());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(docsFolder); }));

    // The nested archive: a root of its own, without the share button.
    tapRow(u"inner.zip"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return topLevel() && topLevel() != root.get(); }, 30));
    ZipFileTraversalViewController* inner = topLevel();
    EXPECT_TRUE(inner->insideNestedZip());
    // Levels are counted within each archive: "docs" was level 1, but the nested archive starts
    // again at 0 although it is pushed on top of the root.
    EXPECT_EQ(inner->currentLevel(), 0);
    EXPECT_EQ(inner->title(), u"inner.zip"_s);
    EXPECT_FALSE(inner->navigationItem().rightBarButtonItem());
    EXPECT_EQ(titles(), QStringList{u"inner.txt"_s});
    tapRow(u"inner.txt"_s);
    preview = waitForRenderedPreview(*navigation);
    ASSERT_TRUE(preview);
    EXPECT_EQ(sha256OfFile(preview->attachmentPreviewItem()->attachmentUrl().path()), digest(u"inner.txt"_s));

    // Closing the browser deletes the archive's whole temporary folder.
    const QString rootFolder = root->hostFolderURL()->path();
    EXPECT_TRUE(QFileInfo::exists(rootFolder));
    show(std::make_shared<ui::ViewController>());
    // Three holders have to let go before the browser can die: the window, by showing another
    // screen, then `root` and `navigation`. The weak pointer shows that nothing else, such as a
    // callback, keeps it alive.
    std::weak_ptr<ZipFileTraversalViewController> weakRoot = root;
    root.reset();
    navigation.reset();
    // Delivers events still queued, as one of them might hold on to the browser, before the weak
    // pointer is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(rootFolder); }));
}

TEST_F(ZipBrowser, NamesThatTryToLeaveTheFolderStayTitlesAndEveryByteLandsInside) {
    auto root = open(u"hostile.zip"_s);
    ASSERT_TRUE(root);
    // Each name as the listing shows it: the components up to the file are folders at the root.
    EXPECT_EQ(titles(), (QStringList{u".."_s, u"tmp"_s, u"a"_s, u"."_s}));
    saveScreenshot(u"zip_hostile_names_phone"_s);
    const QString host = root->hostFolderURL()->path();
    // The parent of the browser's folder, which is where an entry climbing one step with "../"
    // would land.
    const QString temporary = QFileInfo(host).path();
    // Taken before anything is extracted, so that files already there are not counted against the
    // browser.
    const QStringList before = filesBelow(temporary);
    struct Case {
        QStringList folders;
        QString file;
        QString entry;
    };
    // Each ".." is a folder to enter, not a step up. "a/../../up.txt" therefore takes three taps,
    // "a", "..", "..", each pushing a level, and "/tmp/absolute.txt" loses its leading slash and
    // starts at "tmp".
    const Case cases[] = {
        {{u".."_s}, u"escape.txt"_s, u"../escape.txt"_s},
        {{u"tmp"_s}, u"absolute.txt"_s, u"/tmp/absolute.txt"_s},
        {{u"a"_s, u".."_s, u".."_s}, u"up.txt"_s, u"a/../../up.txt"_s},
        {{u"."_s}, u"dot.txt"_s, u"./dot.txt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        for (const QString& folder : c.folders) {
            // Compared by address because two levels in a row can both be titled "..", so a title
            // could not show that the second one has arrived.
            ZipFileTraversalViewController* was = topLevel();
            tapRow(folder);
            ASSERT_TRUE(testsupport::waitUntil([&] { return topLevel() && topLevel() != was; }));
        }
        EXPECT_EQ(titles(), QStringList{c.file});
        tapRow(c.file);
        auto* preview = waitForRenderedPreview(*navigation);
        ASSERT_TRUE(preview);
        const QString extracted = preview->attachmentPreviewItem()->attachmentUrl().path();
        // The slash matters: without it a sibling folder whose name merely begins with this
        // folder's name would pass.
        EXPECT_TRUE(extracted.startsWith(host + u"/"_s)) << extracted.toStdString();
        EXPECT_EQ(sha256OfFile(extracted), digest(c.entry));
        // Every case starts at the root, however many levels the last one pushed.
        navigation->popToRootViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
    // What was written went into the browser's folder (and the previews' own copies), under names
    // of its own; nothing took a name from the archive where "../" would have led.
    for (const QString& file : filesBelow(temporary)) {
        if (before.contains(file))
            continue;
        EXPECT_TRUE(file.startsWith(host + u"/"_s) || file.contains(u"/Previews/"_s)) << file.toStdString();
        if (file.startsWith(host))
            for (const char16_t* name : {u"escape.txt", u"absolute.txt", u"up.txt", u"dot.txt"})
                EXPECT_FALSE(file.endsWith(QString::fromUtf16(name))) << file.toStdString();
    }
    const QString dataRoot = fnd::Paths::dataRoot();
    // Checks the places a climbing name might reach: beside the browser's folder, in the data root
    // and one step above it. "dot.txt" is left out because "./" never leads outside.
    for (const QString& folder : {temporary, dataRoot, QFileInfo(dataRoot).path()})
        for (const char16_t* name : {u"escape.txt", u"up.txt"})
            EXPECT_FALSE(QFileInfo::exists(fnd::Paths::join(folder, QString::fromUtf16(name))));
    // This looks at the machine's real /tmp, so a file of that name left by anything else would
    // fail the test too.
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/absolute.txt"_s));
}

TEST_F(ZipBrowser, ABombShowsTheSizeItDeclaresAndStopsAtTheLimitsLeavingNothing) {
    auto root = open(u"bomb.zip"_s);
    ASSERT_TRUE(root);
    ASSERT_EQ(titles(), QStringList{u"zeros.bin"_s});
    // The script writes 64 blocks of 1 MiB of zeros, so the entry declares 64 << 20 = 67,108,864
    // bytes although the archive itself is tiny.
    EXPECT_EQ(root->previewItems().front()->size, qint64(64) << 20);
    // The size is shown in decimal megabytes: 67,108,864 bytes read as 67, not 64. One entry also
    // takes the singular "item".
    EXPECT_TRUE(root->statusMessage().startsWith(u"1 item, 67"_s)) << root->statusMessage().toStdString();
    tapRow(u"zeros.bin"_s);
    const auto shown = waitForAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), u"Error"_s);
    EXPECT_EQ(shown->message(), u"An error occurred while extracting the file."_s);
    saveScreenshot(u"zip_extraction_error_phone"_s);
    tapAction(*shown, u"OK"_s);
    EXPECT_EQ(topLevel(), root.get());
    // Whatever was written before the limit stopped it must be removed again.
    EXPECT_TRUE(filesBelow(root->hostFolderURL()->path()).isEmpty());
    // The item must not count as extracted, or a later tap could take a partial file for the
    // finished one.
    EXPECT_FALSE(root->previewItems().front()->isExtracted());
}

TEST_F(ZipBrowser, ADamagedArchiveSaysItCannotBeOpened) {
    // The file begins with the zip signature, followed by 300 random bytes that differ on each
    // run. Opening still returns a browser; the failure arrives as an alert over it.
    auto root = open(u"broken.zip"_s);
    ASSERT_TRUE(root);
    const auto shown = waitForAlert();
    ASSERT_TRUE(shown);
    // The title has a no-break space between "Could" and "Not"; an ordinary space there would not
    // compare equal.
    EXPECT_EQ(shown->title(), u"Sorry, Teku Mail Could\u00A0Not Open the attachment"_s);
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_EQ(root->statusMessage(), u"0 items"_s);
    tapAction(*shown, u"Close"_s);
}

TEST_F(ZipBrowser, AnEncryptedEntryAsksForItsPasswordUntilTheRightOne) {
    // Opened with sharing disallowed, which also lets the end of the test check that the extracted
    // file inherits the restriction.
    auto root = open(u"locked.zip"_s, false);
    ASSERT_TRUE(root);
    // Sharing disallowed: the share button is there, disabled.
    ASSERT_TRUE(root->navigationItem().rightBarButtonItem());
    EXPECT_FALSE(root->navigationItem().rightBarButtonItem()->isEnabled());
    window->layoutIfNeeded();
    // The cell is kept for the whole test, because its lock icon is checked again after the file
    // has been opened.
    auto* cell = dynamic_cast<ZipFolderViewTableCell*>(
        root->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->lockIconImageView()->isHidden());
    saveScreenshot(u"zip_locked_phone"_s);

    // Typed answers and the prompt each leads to.
    struct Step {
        QString typed;
        QString nextTitle; // the prompt that follows; empty: none, the file opens
        QString nextMessage;
    };
    // The wrong password leads to a titled prompt, the empty one to the plain first prompt again,
    // and "correct horse", the password the script gave to zip, to no prompt at all.
    const Step steps[] = {
        {u"wrong horse"_s, u"Invalid password"_s, u"Try entering your password again"_s},
        {QString(), QString(), u"Enter your password"_s},
        {u"correct horse"_s, QString(), QString()},
    };
    tapRow(u"secret.txt"_s);
    auto prompt = waitForAlert();
    ASSERT_TRUE(prompt);
    // The first prompt has no title. Qt treats a null and an empty string as equal here, so either
    // passes.
    EXPECT_EQ(prompt->title(), QString());
    EXPECT_EQ(prompt->message(), u"Enter your password"_s);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        ASSERT_EQ(prompt->textFields().size(), 1u);
        ui::TextField* field = prompt->textFields().front();
        EXPECT_TRUE(field->isSecureTextEntry());
        // The field is tapped before typing so that it has the focus, as it would for a user.
        uitest::tap(*field);
        uitest::typeText(field->editor(), step.typed);
        if (step.typed == u"wrong horse"_s)
            saveScreenshot(u"zip_password_prompt_phone"_s);
        tapAction(*prompt, u"OK"_s);
        // An empty message marks the last step: no prompt follows, and the preview is awaited
        // after the loop.
        if (step.nextMessage.isEmpty())
            break;
        // Waits for a different alert object, since the old one may still be closing. `prompt`
        // keeps the old one alive, so the new alert cannot have the same address.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                const auto next = alert();
                return next && next != prompt;
            },
            30));
        prompt = alert();
        EXPECT_EQ(prompt->title(), step.nextTitle);
        EXPECT_EQ(prompt->message(), step.nextMessage);
        if (!step.nextTitle.isEmpty())
            saveScreenshot(u"zip_invalid_password_phone"_s);
    }
    auto* preview = waitForRenderedPreview(*navigation);
    ASSERT_TRUE(preview);
    EXPECT_EQ(sha256OfFile(preview->attachmentPreviewItem()->attachmentUrl().path()),
              digest(u"secret.txt"_s));
    // The share flag given for the archive is passed on to the file taken out of it.
    EXPECT_FALSE(preview->attachmentPreviewItem()->shareInteractionsEnabled());
    back();
    // Once the password has been accepted the row no longer shows its lock. This reads the same
    // cell object as before, so it relies on the table keeping that cell while the preview was on
    // top.
    EXPECT_TRUE(cell->lockIconImageView()->isHidden());
}

TEST_F(ZipBrowser, LevelsInEveryLookAndTheTabletsDocumentPane) {
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        // The look is set before the browser is opened, because the kind of device decides whether
        // the factory's result is a split view or a single screen.
        useLook(look);
        auto root = open(u"nested.zip"_s);
        ASSERT_TRUE(root);
        window->layoutIfNeeded();
        if (look.idiom == ui::UserInterfaceIdiom::Pad) {
            // The split view: the level beside the document pane, "Tap any file" until a file is chosen.
            auto split = std::dynamic_pointer_cast<AppSplitViewController>(
                window->rootViewController()->shared_from_this());
            ASSERT_TRUE(split);
            // The last controller of the split is the document pane; the first, which `open` put
            // in `navigation`, holds the levels.
            auto pane = std::dynamic_pointer_cast<ui::NavigationController>(split->viewControllers().back());
            ASSERT_TRUE(pane);
            auto* empty = dynamic_cast<WebViewDocumentPreviewController*>(pane->topViewController());
            ASSERT_TRUE(empty);
            // Before a file is chosen the pane already holds a preview controller, one in its
            // state without an item.
            EXPECT_EQ(empty->paneState(), WebViewDocumentPreviewController::PaneState::NoItem);
            saveScreenshot(u"zip_root_"_s + look.name());
            tapRow(u"readme.txt"_s);
            auto* shown = waitForRenderedPreview(*pane);
            ASSERT_TRUE(shown);
            // On the tablet the file opens in the pane, so the level column must still show the
            // root and not a pushed preview.
            EXPECT_EQ(topLevel(), root.get());
            EXPECT_EQ(sha256OfFile(shown->attachmentPreviewItem()->attachmentUrl().path()),
                      digest(u"readme.txt"_s));
            // The readme's text drawn in the pane, right of the level's column.
            const double left = pane->view()->convertRectToView(pane->view()->bounds(), nullptr).left();
            // Rendered does not yet mean painted in the window, so fresh snapshots are examined
            // until text shows. Every second pixel is sampled, starting 10 points inside the pane,
            // and a grey value under 100 counts as ink; a blank light pane has none.
            EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    const QImage shot = window->snapshot();
                    for (int y = 60; y < 300; y += 2)
                        for (int x = int(left) + 10; x < shot.width(); x += 2)
                            if (qGray(shot.pixel(x, y)) < 100)
                                return true;
                    return false;
                },
                30));
            saveScreenshot(u"zip_document_pane_"_s + look.name());
        } else {
            saveScreenshot(u"zip_root_"_s + look.name());
            tapRow(u"docs"_s);
            ASSERT_TRUE(testsupport::waitUntil([&] { return topLevel() && topLevel() != root.get(); }));
            window->layoutIfNeeded();
            saveScreenshot(u"zip_folder_"_s + look.name());
        }
        // Releases this look's browser before the next one is built; `root` goes at the end of the
        // iteration.
        show(std::make_shared<ui::ViewController>());
        navigation.reset();
    }
}

TEST_F(ZipBrowser, TheRootHandsTheWholeArchiveToAnotherApplicationUnderItsName) {
    // Stands for the receiving application and is created before the menu is opened, so that it
    // can be offered for zip files.
    preview_test_support::RecordingApplication recorder(u"Archive Recorder"_s, u"application/zip"_s);
    auto root = open(u"nested.zip"_s);
    ASSERT_TRUE(root);
    window->layoutIfNeeded();
    const auto share = root->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(share && share->customView());
    // The bar item is not a view and cannot be tapped; the button is its custom view.
    uitest::tap(*share->customView());
    ASSERT_TRUE(root->openInMenu());
    CustomActionSheet* sheet = root->openInMenu()->sheet();
    ASSERT_TRUE(sheet);
    // The sheet fades in. The tap waits until it is fully opaque, so that it does not hit a sheet
    // still being shown.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }, 5));
    window->layoutIfNeeded();
    // The test expects the recording application in the first row; if another one were listed
    // there, the recorder would get nothing.
    auto* row = sheet->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, 0));
    ASSERT_TRUE(row);
    uitest::tap(*row);
    const QJsonObject got = recorder.takeRecord();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.value(u"name"_s).toString(), u"nested.zip"_s);
    // Equal hashes show that the receiver got the whole archive byte for byte, not a single entry
    // or a repacked copy.
    EXPECT_EQ(got.value(u"sha256"_s).toString(), sha256OfFile(archive(u"nested.zip"_s)));
    // The copy goes when the browser does.
    const QString copyFolder = got.value(u"folder"_s).toString();
    EXPECT_TRUE(QFileInfo::exists(copyFolder));
    // As above, the window, `root` and `navigation` must all release the browser; while one of
    // them holds it, the copy's folder may stay.
    show(std::make_shared<ui::ViewController>());
    root.reset();
    navigation.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(copyFolder); }));
}

} // namespace zip_browser_test
