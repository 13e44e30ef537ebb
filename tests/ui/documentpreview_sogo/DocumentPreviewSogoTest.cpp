// Documents from the real server (SOGo on loopback): one mail sent to alice through its SMTP port
// with python3's email (documents.py) carrying a PNG, a PDF, a Shift JIS and a windows-1251 text
// without a charset, an HTML page with a script, an MP3 and zip archives made by python3's zipfile
// and Info-ZIP's zip (folders, a nested archive, Shift JIS names, Mac system entries, folder-only
// entries, a password, a bomb); synced by the account controller and downloaded by the attachment
// download service. Each file's SHA-256 is what was sent, and each is previewed on a shared-device
// install (so only the recorded digest renders): the picture and the PDF are drawn, the texts read
// as written, the page runs nothing and follows no link, the tone plays; zip entries are listed
// level by level and extracted as python3's zipfile reads them, a wrong password is told apart,
// and the bomb stops at its limit.
#include "../documentpreview/PreviewTestSupport.h"
#include "ScopedEnvironment.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "activesync/services/BackgroundMailServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/Reachability.h"
#include "platform/store/Predicate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "ui/documentpreview/CheckedDocumentCopy.h"
#include "ui/documentpreview/QLDocumentPreviewController.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/documentpreview/ZipPreviewItem.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtMultimedia/QMediaPlayer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace document_preview_sogo_test {

using namespace Qt::StringLiterals;
using namespace preview_test_support;
using State = WebViewDocumentPreviewController::PaneState;

namespace {

// Both paths come from macros that the build has to define as string literals, because
// QStringLiteral accepts nothing else.
const QString kDocumentsScript = QStringLiteral(VESQUOR_DOCUMENTS_SCRIPT);
const QString kMailboxScript = QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT);

// The callback always answers true, so a controller given these services treats the install as a
// shared device and holds each file to its recorded digest. Every call builds a new set, so
// screens share nothing through it.
DocumentPreviewServices sharedDevice() {
    return {[] { return true; }};
}

// The item as the attachment lists make it from a stored attachment, with the digest a shared-device
// install records when it downloads (this one is not managed, so the sender's digest stands in).
AttachmentPreviewItemPtr itemForAttachment(const FileAttachment& attachment, const QString& recorded) {
    // The digest comes from the caller and not from the stored attachment, so the item pairs the
    // bytes on disk with what the sender computed. A file changed on its way would therefore not
    // match and would not render.
    return std::make_shared<AttachmentPreviewItem>(
        fnd::Url::fromFilePath(attachment.absoluteFilePath()), recorded, attachment.displayName(),
        attachment.mimeType(), attachment.actionEnabled(), attachment.objectID(), nullptr,
        AttachmentPreviewItem::handOverCopyBlock(), AttachmentPreviewItem::handOverCopyDeleteBlock());
}

// One level of an archive as the zip browser will list it: icon, title, detail.
class LevelList : public ui::TableViewController {
public:
    explicit LevelList(std::vector<ZipPreviewItemPtr> items, QString title)
        : items_(std::move(items)) {
        setTitle(title);
    }
    // The list has a single section, so the section argument is ignored.
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return qsizetype(items_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&,
                                                             const ui::IndexPath& path) override {
        // Each call makes a new cell instead of reusing one, so no icon or detail from another row
        // has to be cleared.
        auto cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, u"ZipPreviewCell"_s);
        const auto& item = items_.at(size_t(path.row));
        cell->imageView()->setImage(item->image());
        cell->textLabel()->setText(item->title);
        // A folder gets an empty detail line; only files ask for detailText().
        cell->detailTextLabel()->setText(item->folder ? QString() : item->detailText());
        return cell;
    }

private:
    std::vector<ZipPreviewItemPtr> items_;
};

// One entry as python3 reports it. The name is kept as raw bytes because an archive need not store
// names as UTF-8; whoever uses it decides how to decode it, or picks the entry by its position.
struct PythonEntry {
    QByteArray raw;
    bool folder = false;
    QString sha256;
};

// Runs the script's "entries" command and keeps the order in which it prints them, which callers
// rely on when they index the result. Output that is not a JSON array gives an empty vector, so a
// failed run shows up in the caller's checks.
std::vector<PythonEntry> pythonEntries(const QString& zip, const QString& password = {}) {
    QStringList arguments{u"entries"_s, zip};
    // An empty password is left off the command line altogether, so the script can tell "none
    // given" from a value.
    if (!password.isEmpty())
        arguments << password;
    std::vector<PythonEntry> entries;
    for (const auto& value :
         QJsonDocument::fromJson(sogomail::pythonTool(kDocumentsScript, arguments)).array()) {
        const QJsonObject object = value.toObject();
        // The name travels as hex, since a JSON string holds Unicode text and cannot carry
        // arbitrary bytes: "6131" comes back as the two bytes "a1".
        entries.push_back({QByteArray::fromHex(object.value(u"raw"_s).toString().toLatin1()),
                           object.value(u"folder"_s).toBool(), object.value(u"sha256"_s).toString()});
    }
    return entries;
}

// The slash after a folder's title lets one list comparison check names, kinds and order together:
// a folder docs gives "docs/", a file readme.txt stays as it is.
QStringList titlesOf(const std::vector<ZipPreviewItemPtr>& items) {
    QStringList titles;
    for (const auto& item : items)
        titles << item->title + (item->folder ? u"/"_s : QString());
    return titles;
}

// Compares the bare title, so a folder is looked up as "docs" and not as "docs/". The first match
// wins, and a title that is not on the level gives nullptr. Only the given level is searched, not
// the folders below it.
ZipPreviewItemPtr named(const std::vector<ZipPreviewItemPtr>& items, const QString& title) {
    for (const auto& item : items)
        if (item->title == title)
            return item;
    return nullptr;
}

// Takes the one mail from the server to files on disk. The order matters: syncUntilStored() puts
// the message in the store, and only then can downloadAll() find it and fetch its attachments. The
// account, the inbox, the services and the run's tag come from the base class.
class DocumentPreviewSogo : public sogomail::InboxWithDownloadsTest {
protected:
    DocumentPreviewSogo()
        : InboxWithDownloadsTest(u"vqdocs-"_s) {}
    // The tag is also handed to the script that sends the mail, so the subject singles out this
    // run's message among others in the inbox. The result is null while the message is not stored
    // yet.
    std::shared_ptr<MessageItem> storedMessage(const store::ManagedObjectContextPtr& context) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == tag + u" documents"_s;
        return StoreLog::fetchFirst<MessageItem>(context, request);
    }
    // The mail may reach the mailbox after the first sync, hence up to ten rounds. A failed sync
    // is recorded as a test failure but does not end the loop.
    bool syncUntilStored() {
        for (int round = 0; round < 10; ++round) {
            fnd::Error error;
            EXPECT_TRUE(setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error))
                << error.description().toStdString();
            // A new context for each look, so that it reads what the sync has just written and not
            // objects fetched earlier.
            if (storedMessage(ManagedObjectContextUtils::createContext()))
                return true;
        }
        return false;
    }
    // Downloads every attachment of the message through the attachment download service.
    std::map<QString, std::shared_ptr<FileAttachment>> downloadAll() {
        // This context serves to find the message and its attachments; the results are read
        // through another one once the downloads are over.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto message = storedMessage(context);
        std::map<QString, std::shared_ptr<FileAttachment>> downloaded;
        // Without the message the map is empty, and the test stops at the first file it looks for.
        if (!message)
            return downloaded;
        // Everything is queued before the wait begins, so the single limit of 240 seconds covers
        // all the downloads together and not each one.
        std::vector<std::shared_ptr<AttachmentDownloadOperation>> operations;
        for (const auto& attachment : message->fileAttachments())
            operations.push_back(services->attachmentDownloadService()->queueUserRequestForFileAttachment(
                attachment, {}, accountId));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                // A null operation counts as done, as there is nothing to wait for and it must not
                // be dereferenced. Finished does not mean successful: the test checks the
                // attachment's completion flag itself.
                return std::all_of(operations.begin(), operations.end(), [](const auto& operation) {
                    return !operation || operation->isFinished();
                });
            },
            240));
        // Created only after the operations have finished, so the attachments are read with the
        // state and path the downloads stored.
        reader = ManagedObjectContextUtils::createContext();
        for (const auto& attachment : message->fileAttachments()) {
            auto fresh = std::dynamic_pointer_cast<FileAttachment>(
                reader->existingObjectWithID(attachment->objectID()));
            // Attachments that can no longer be found are left out. The key is the display name,
            // which has to equal the name the script reports; two attachments with the same name
            // would leave only the later one.
            if (fresh)
                downloaded[fresh->displayName()] = fresh;
        }
        return downloaded;
    }

    // Kept in the fixture because the attachments returned by downloadAll() were read through it
    // and the test goes on using them long after that call.
    store::ManagedObjectContextPtr reader;
};

} // namespace

// One long test, because every part works on the same sent mail. The parts also build on each
// other: the nested archive and the readme preview use files that the extraction loop wrote, so
// their order cannot be changed freely.
TEST_F(DocumentPreviewSogo, DocumentsAndArchivesFromMailArePreviewedFromTheBytesThatWereSent) {
    ASSERT_TRUE(AudioServer::start());
    QTemporaryDir work;
    // The script answers with an object that maps each file name to the SHA-256 of what it
    // attached. Output that cannot be parsed becomes an empty object and fails the size check.
    const QJsonObject sent =
        QJsonDocument::fromJson(
            sogomail::pythonTool(kDocumentsScript, {u"send"_s, tag, work.path(),
                                                    testsupport::testDataPath(u"documents/report.pdf"_s),
                                                    testsupport::testDataPath(u"documents/tone.mp3"_s)}))
            .object();
    // Ten names: picture, PDF, two texts, page, tone and four archives. The loop below runs over
    // this object, so with fewer entries it would check less and still pass.
    ASSERT_EQ(sent.size(), 10);
    ASSERT_TRUE(syncUntilStored());
    const auto attachments = downloadAll();
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Checked first because at() throws for a missing key, which would hide the name of the
        // file that did not arrive.
        ASSERT_TRUE(attachments.count(it.key()));
        const auto& attachment = attachments.at(it.key());
        ASSERT_TRUE(attachment->downloadDidCompleteSucessfullyValue());
        EXPECT_EQ(sha256OfFile(attachment->absoluteFilePath()), it.value().toString());
    }
    // Returns the screen together with the window that hosts it, and the caller has to keep both
    // while it looks at the screen. When the pair goes, its second member is destroyed first, so
    // the host goes before the caller's hold on the screen.
    const auto preview = [&](const QString& name, const Look& look = {}) {
        auto screen = std::make_shared<WebViewDocumentPreviewController>(
            itemForAttachment(*attachments.at(name), sent.value(name).toString()),
            DocumentPreviewDispositionAttachmentList, sharedDevice());
        return std::make_pair(screen, std::make_unique<Host>(screen, look));
    };

    {
        SCOPED_TRACE("the picture");
        auto shown = preview(u"photo.png"_s);
        auto& screen = shown.first;
        auto& host = shown.second;
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->paneState() == State::Rendered; }, 30));
        // naturalWidth is the decoded picture's own width and stays 0 when decoding fails, so 48
        // shows that the image was read and not merely placed in the page. The result arrives as a
        // string.
        EXPECT_EQ(screen->webView()->stringByEvaluatingJavaScriptFromString(
                      u"document.getElementById('attachment-image').naturalWidth"_s),
                  u"48"_s);
        EXPECT_TRUE(screen->documentShareButton()->isEnabled());
        // The pane can be in its rendered state before the pixels reach the window, so the drawing
        // is waited for separately.
        EXPECT_TRUE(testsupport::waitUntil([&] { return host->hasInk(QRectF(0, 60, 375, 540), 200); }, 15));
        host->saveScreenshot(u"document_preview_picture_phone"_s);
    }
    for (const Look& look : {Look{}, Look{ui::UserInterfaceIdiom::Pad, false, false}}) {
        SCOPED_TRACE("the PDF");
        auto shown = preview(u"report.pdf"_s, look);
        auto& screen = shown.first;
        auto& host = shown.second;
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->paneState() == State::Rendered; }, 30));
        EXPECT_EQ(screen->shownKind(), DocumentKind::Pdf);
        // The width comes from the look, since the tablet is wider than the phone: the area
        // checked runs across the whole screen, from y 60 to y 260.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return host->hasInk(QRectF(0, 60, look.screenSize().width(), 200)); }, 15));
        host->saveScreenshot(u"document_preview_pdf"_s + (u"_"_s + look.name()));
    }
    struct TextCase {
        const char* file;
        const char* language;
        QString firstLine;
        const char* screenshot;
    };
    // The Japanese memo is read under two device languages with the same expected first line, so
    // its decoding may not depend on the device being set to Japanese. A null screenshot name also
    // skips the drawing check.
    for (const TextCase& c :
         {TextCase{"memo-ja.txt", "ja", u"会議のお知らせ"_s, "document_preview_text_japanese"},
          TextCase{"memo-ja.txt", "en", u"会議のお知らせ"_s, nullptr},
          TextCase{"letter-ru.txt", "ru", u"Уважаемые коллеги!"_s, "document_preview_text_russian"}}) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.language);
        // Set before the preview is made and restored at the end of the iteration, so it covers
        // the whole life of the screens below.
        ScopedLanguage language(c.language);
        // Three looks where a screenshot is wanted and the default one otherwise, which makes 3 +
        // 1 + 3 = 7 previews over the three cases.
        for (const Look& look : c.screenshot ? std::vector<Look>{{},
                                                                 {ui::UserInterfaceIdiom::Phone, true, false},
                                                                 {ui::UserInterfaceIdiom::Pad, false, true}}
                                             : std::vector<Look>{{}}) {
            auto shown = preview(QString::fromLatin1(c.file), look);
            auto& screen = shown.first;
            auto& host = shown.second;
            ASSERT_TRUE(testsupport::waitUntil([&] { return screen->paneState() == State::Rendered; }, 30));
            const QString text = screen->webView()->plainText();
            EXPECT_TRUE(text.startsWith(c.firstLine)) << text.toStdString();
            // U+FFFD is what a decoder puts in place of bytes it cannot map. Its absence covers
            // the whole text, where the check above covers the first line only.
            EXPECT_FALSE(text.contains(QChar(0xFFFD)));
            if (c.screenshot) {
                EXPECT_TRUE(
                    testsupport::waitUntil([&] { return host->hasInk(QRectF(0, 44, 300, 100)); }, 15));
                host->saveScreenshot(QString::fromLatin1(c.screenshot) + (u"_"_s + look.name()));
            }
        }
    }
    {
        SCOPED_TRACE("the page with a script");
        auto shown = preview(u"page.html"_s);
        auto& screen = shown.first;
        auto& host = shown.second;
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->paneState() == State::Rendered; }, 30));
        ui::WebEngineView* web = screen->webView();
        // The title and the marker still hold the page's own text, so its script did not run on
        // loading. The expressions evaluated here come from the application and do run, which is
        // why they can be used to look inside.
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.title"_s), u"Untouched"_s);
        EXPECT_EQ(
            web->stringByEvaluatingJavaScriptFromString(u"document.getElementById('marker').textContent"_s),
            u"Quarterly figures"_s);
        // Taken before the clicks, to be compared with the address afterwards.
        const auto page = web->currentUrl();
        // Its script link and its file link, clicked for real: nothing runs, nothing loads.
        for (const QString& id : {u"js"_s, u"file"_s}) {
            // Gives the middle of the link as "x,y": a box at left 20, top 100, 60 wide and 18
            // high gives "50,109". If the id is missing the script fails, the split does not give
            // two parts, and the size check stops the test before a click at a meaningless point.
            const QStringList box =
                web->stringByEvaluatingJavaScriptFromString(
                       u"(function(){var r=document.getElementById(%1).getBoundingClientRect();"
                       "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()"_s.arg(
                           fnd::javaScriptStringLiteral(id)))
                    .split(u',');
            ASSERT_EQ(box.size(), 2);
            // The box is measured from the corner of the visible page, so its numbers serve as
            // widget coordinates as long as the page is not zoomed.
            QTest::mouseClick(web->contentWidget(), Qt::LeftButton, {},
                              QPoint(box[0].toInt(), box[1].toInt()));
        }
        // Something that must not happen cannot be waited for, so a fixed pause gives a script or
        // a navigation time to show itself before the title and address are compared.
        QTest::qWait(300);
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.title"_s), u"Untouched"_s);
        ASSERT_TRUE(page && web->currentUrl());
        EXPECT_EQ(web->currentUrl()->absoluteString(), page->absoluteString());
        EXPECT_EQ(screen->paneState(), State::Rendered);
        EXPECT_TRUE(testsupport::waitUntil([&] { return host->hasInk(QRectF(0, 44, 375, 150)); }, 15));
        host->saveScreenshot(u"document_preview_html_phone"_s);
    }
    {
        SCOPED_TRACE("the tone");
        auto media = std::make_shared<QLDocumentPreviewController>(
            itemForAttachment(*attachments.at(u"tone.mp3"_s), sent.value(u"tone.mp3"_s).toString()),
            sharedDevice());
        Host host(media, Look{ui::UserInterfaceIdiom::Phone, false, true});
        // The play button is tapped only when the controller reports Ready, so the tap meets a
        // loaded file.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return media->state() == QLDocumentPreviewController::State::Ready; }, 30));
        uitest::tap(*media->playButton());
        // The position is in milliseconds; passing 300 shows that playback moves on and has not
        // just been requested.
        ASSERT_TRUE(testsupport::waitUntil([&] { return media->player()->position() > 300; }, 20));
        EXPECT_TRUE(media->actionButton()->isEnabled());
        host.saveScreenshot(u"media_preview_phone_largest"_s);
        host.navigation->setViewControllers({});
    }

    // The archive: levels as python3's zipfile would have them, Mac system entries left out, a
    // folder listed by its entry and its files once, same-named folders apart.
    const QString archive = attachments.at(u"archive.zip"_s)->absoluteFilePath();
    // The first argument is the depth below the archive's root. The items of this level are at 0,
    // and an item's children are asked for with one more: docs with 1, docs/sub with 2.
    const auto root = ZipPreviewItem::zipEntriesAtLevel(0, archive, QString());
    // The lists are compared in order too, so a level with the right names in another sequence
    // fails.
    EXPECT_EQ(titlesOf(root), (QStringList{u"readme.txt"_s, u"docs/"_s, u"p/"_s, u"q/"_s, u"empty/"_s,
                                           u"late/"_s, u"inner.zip"_s, u"Grüße.txt"_s}));
    ASSERT_TRUE(named(root, u"docs"_s) && named(root, u"p"_s) && named(root, u"late"_s));
    const auto docs = named(root, u"docs"_s)->childItemsAtLevel(1);
    EXPECT_EQ(titlesOf(docs), (QStringList{u"report.txt"_s, u"sub/"_s}));
    EXPECT_EQ(titlesOf(named(docs, u"sub"_s)->childItemsAtLevel(2)), QStringList{u"deep.txt"_s});
    // There is a docs folder at the root and another inside p. This one must list one.txt alone;
    // matching folders by title instead of by path would bring in report.txt and sub.
    const auto pDocs = named(named(root, u"p"_s)->childItemsAtLevel(1), u"docs"_s);
    ASSERT_TRUE(pDocs);
    EXPECT_EQ(titlesOf(pDocs->childItemsAtLevel(2)), QStringList{u"one.txt"_s});
    EXPECT_EQ(titlesOf(named(root, u"late"_s)->childItemsAtLevel(1)), QStringList{u"a.txt"_s});
    // A folder without files gives an empty level, not an error.
    EXPECT_TRUE(named(root, u"empty"_s)->childItemsAtLevel(1).empty());
    // The size is optional; value_or turns a missing one into an empty string, so "no size" and
    // "empty size" both fail here.
    EXPECT_EQ(ZipPreviewItems::sizeAsString(root).value_or(QString()).isEmpty(), false);
    for (const Look& look : {Look{}, Look{ui::UserInterfaceIdiom::Phone, true, false}}) {
        auto level = std::make_shared<LevelList>(root, u"archive.zip"_s);
        Host host(level, look);
        host.saveScreenshot(u"zip_level_root"_s + (u"_"_s + look.name()));
    }
    {
        auto level = std::make_shared<LevelList>(docs, u"docs"_s);
        Host host(level);
        host.saveScreenshot(u"zip_level_docs_phone"_s);
    }

    // Every file extracted as python3's zipfile reads it; the nested archive opens as a level of its own.
    QTemporaryDir out;
    // Keyed by the full path inside the archive, since titles repeat between folders. The raw
    // names are decoded as UTF-8, which has to match the path the item carries.
    std::map<QString, QString> expected;
    for (const auto& entry : pythonEntries(archive))
        if (!entry.folder)
            expected[QString::fromUtf8(entry.raw)] = entry.sha256;
    std::vector<ZipPreviewItemPtr> files;
    // A std::function and not auto, because the lambda calls itself. It walks depth first, opening
    // folders where they stand and collecting only files.
    std::function<void(const std::vector<ZipPreviewItemPtr>&, qint64)> collect =
        [&](const std::vector<ZipPreviewItemPtr>& items, qint64 level) {
            for (const auto& item : items) {
                if (item->folder)
                    collect(item->childItemsAtLevel(level + 1), level + 1);
                else
                    files.push_back(item);
            }
        };
    collect(root, 0);
    // The levels compared above show seven files: readme.txt, inner.zip and Grüße.txt at the root,
    // then docs/report.txt, docs/sub/deep.txt, p/docs/one.txt and late/a.txt. The eighth lies
    // under p or q, whose contents were not compared in full.
    ASSERT_EQ(files.size(), 8u);
    for (const auto& file : files) {
        SCOPED_TRACE(file->path.toStdString());
        const fnd::Url target = fnd::Url::fromFilePath(out.filePath(file->obfuscatedTitle()));
        ASSERT_TRUE(file->extractContentsToURL(target).ok());
        ASSERT_TRUE(file->isExtracted());
        // Two separate checks: the bytes read back from disk, and the digest the item took on
        // while extracting, which its preview later depends on. A path python3 does not list gives
        // an empty string here and so matches no digest.
        EXPECT_EQ(sha256OfFile(target.path()), expected[file->path]);
        EXPECT_EQ(file->sha256, expected[file->path]);
        ASSERT_TRUE(file->documentPreviewItem());
        EXPECT_EQ(file->documentPreviewItem()->displayName(), file->title);
    }
    const auto inner = named(root, u"inner.zip"_s);
    // Already extracted by the loop above: collect() gathered the very items of root, and an item
    // remembers where its contents went.
    ASSERT_TRUE(inner && inner->zipFile && inner->isExtracted());
    EXPECT_EQ(titlesOf(ZipPreviewItem::zipEntriesAtLevel(0, inner->extractedFilePath->path(), QString())),
              QStringList{u"inner.txt"_s});
    {
        // An extracted entry previews like any attachment, its digest checked on a shared device.
        const auto readme = named(root, u"readme.txt"_s);
        // Uses the item and the file left by the extraction loop, so it has to come after it and
        // while the temporary folder exists.
        auto screen = std::make_shared<WebViewDocumentPreviewController>(
            readme->documentPreviewItem(), DocumentPreviewDispositionAttachmentList, sharedDevice());
        Host host(screen);
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->paneState() == State::Rendered; }, 30));
        EXPECT_TRUE(screen->webView()->plainText().startsWith(u"The archive's own readme."_s));
    }

    // Shift JIS names: read as written on a device set to Japanese, as DOS Latin 1 on one set to English.
    const QString sjis = attachments.at(u"sjis.zip"_s)->absoluteFilePath();
    {
        ScopedLanguage language("ja");
        fnd::StringEncoding chosen = 0;
        // The encoding is chosen from the device language at the time of the call, so everything
        // that reads names in this block has to run while the language is set.
        const auto entries = ZipPreviewItem::enumerateFilesAtPath(sjis, &chosen);
        EXPECT_EQ(chosen, fnd::kShiftJISStringEncoding);
        const auto level = ZipPreviewItem::zipEntriesAtLevel(0, sjis, QString());
        EXPECT_EQ(titlesOf(level), (QStringList{u"資料/"_s, u"予定表.txt"_s}));
        const auto inside = named(level, u"資料"_s)->childItemsAtLevel(1);
        ASSERT_EQ(titlesOf(inside), QStringList{u"議事録.txt"_s});
        // These names are Shift JIS bytes and cannot be looked up as UTF-8, so the entry is taken
        // by position: the second of the three is the file inside the folder.
        const auto python = pythonEntries(sjis);
        ASSERT_EQ(python.size(), 3u);
        const fnd::Url target = fnd::Url::fromFilePath(out.filePath(inside.front()->obfuscatedTitle()));
        ASSERT_TRUE(inside.front()->extractContentsToURL(target).ok());
        EXPECT_EQ(sha256OfFile(target.path()), python.at(1).sha256);
        // The encoding goes to the report the screen gives (its analytics): told by the level, by
        // the level below and by an extraction.
        std::vector<fnd::StringEncoding> told;
        // The items keep the callback and use it again for their children and on extraction, so
        // the vector it writes to has to outlive them; it is declared first for that.
        const auto reported = ZipPreviewItem::zipEntriesAtLevel(
            0, sjis, QString(), [&told](fnd::StringEncoding encoding) { told.push_back(encoding); });
        const auto below = named(reported, u"資料"_s)->childItemsAtLevel(1);
        ASSERT_EQ(below.size(), 1u);
        ASSERT_TRUE(
            below.front()->extractContentsToURL(fnd::Url::fromFilePath(out.filePath(u"told.txt"_s))).ok());
        // Exactly three reports, one for each of the three calls above; a missing or repeated one
        // changes the length and fails.
        EXPECT_EQ(told, std::vector<fnd::StringEncoding>(3, fnd::kShiftJISStringEncoding));
        auto japanese = std::make_shared<LevelList>(level, u"sjis.zip"_s);
        Host host(japanese);
        host.saveScreenshot(u"zip_level_japanese_names_phone"_s);
    }
    {
        ScopedLanguage language("en");
        fnd::StringEncoding chosen = 0;
        // The same archive as above, so only the language differs; the entries themselves are not
        // needed.
        ZipPreviewItem::enumerateFilesAtPath(sjis, &chosen);
        EXPECT_EQ(chosen, fnd::kDOSLatin1StringEncoding);
    }

    // The password: none, a wrong one (told apart, nothing written), the right one.
    const QString locked = attachments.at(u"locked.zip"_s)->absoluteFilePath();
    // Listing needs no password, because zip encrypts the contents and not the names. Protection
    // is marked for each entry, so one archive can hold both kinds.
    const auto lockedRoot = ZipPreviewItem::zipEntriesAtLevel(0, locked, QString());
    const auto secret = named(lockedRoot, u"secret.txt"_s);
    ASSERT_TRUE(secret && secret->passwordProtected);
    EXPECT_FALSE(named(lockedRoot, u"open.txt"_s)->passwordProtected);
    const fnd::Url secretTarget = fnd::Url::fromFilePath(out.filePath(secret->obfuscatedTitle()));
    fnd::Error error;
    // A target is given, so the error can only be about the password. It has another domain than a
    // failed decryption, which lets a screen ask for a password first and report a wrong one
    // differently.
    EXPECT_FALSE(secret->extractPasswordProtectedContentsToURL(secretTarget, &error));
    EXPECT_EQ(error.domain(), kZipFileErrorDomain);
    EXPECT_EQ(error.code(), ZipFileErrorNoPasswordOrTarget);
    // The password is a field of the item, read at each attempt, so the same item is tried again
    // after a failure.
    secret->password = u"wrong horse"_s;
    EXPECT_FALSE(secret->extractPasswordProtectedContentsToURL(secretTarget, &error));
    EXPECT_EQ(error.domain(), kZipArchiveErrorDomain);
    EXPECT_EQ(error.code(), ZipErrorWrongPassword);
    EXPECT_FALSE(QFileInfo::exists(secretTarget.path()));
    // The folder already holds earlier extractions, so the listing is narrowed to names containing
    // ".partial-". Hidden files are included because a leading dot would otherwise keep a leftover
    // out of sight.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).filter(u".partial-"_s), QStringList());
    secret->password = u"correct horse"_s;
    ASSERT_TRUE(secret->extractPasswordProtectedContentsToURL(secretTarget, &error))
        << error.description().toStdString();
    // python3 needs the password as well to compute the digest; secret.txt is the first entry of
    // the archive.
    EXPECT_EQ(sha256OfFile(secretTarget.path()), pythonEntries(locked, u"correct horse"_s).at(0).sha256);

    // The bomb: 300 MB of zeros in 300 KB stops at the compression ratio's limit; nothing is left.
    const QString bomb = attachments.at(u"bomb.zip"_s)->absoluteFilePath();
    // Listing the level does not unpack anything, so the archive can be shown and the limit
    // applies only on extraction.
    const auto bombRoot = ZipPreviewItem::zipEntriesAtLevel(0, bomb, QString());
    ASSERT_EQ(bombRoot.size(), 1u);
    const fnd::Url bombTarget = fnd::Url::fromFilePath(out.filePath(bombRoot.front()->obfuscatedTitle()));
    const auto cut = bombRoot.front()->extractContentsToURL(bombTarget);
    ASSERT_FALSE(cut.ok());
    // The ratio is about 300,000 KB to 300 KB, or 1000 to 1. The exact code matters: a full disk
    // or a damaged archive would also fail, but would not show that this limit works.
    EXPECT_EQ(cut.error().code(), ZipErrorCompressionRatioLimit);
    EXPECT_FALSE(QFileInfo::exists(bombTarget.path()));
    // The item must not count as extracted either, or a later preview would go to a file that is
    // not there.
    EXPECT_FALSE(bombRoot.front()->isExtracted());
}

} // namespace document_preview_sogo_test
