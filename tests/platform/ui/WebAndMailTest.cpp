/*
 * Loads pages into the web view, sends messages through the mail composer, and checks a few facts
 * about the device and screen. The web tests record delegate calls as strings and wait for the one
 * that ends a load. The mail tests share one prepared composer and send it either into an outbox
 * folder or to an xdg-email found through PATH; the outcome comes back through didFinish into
 * lists on the fixture. PATH, the outbox folder and the screen settings belong to the whole
 * process, so a test that changes them has to put them back.
 */
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Device.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QTextBrowser>
#include <gtest/gtest.h>

namespace web_and_mail_test {

using namespace ui;

namespace {
class WebRecorder : public WebViewDelegate {
public:
    QStringList calls;
    bool allowLinks = true;
    // Logs the request before answering, so a refused one shows up too. Only link clicks can be
    // refused here; loads started by the test always go ahead.
    bool shouldStartLoadWithRequest(WebView&, const fnd::Url& url, WebViewNavigationType type) override {
        calls << QStringLiteral("should %1 %2")
                     .arg(type == WebViewNavigationType::LinkClicked ? u"link"_qs : u"other"_qs,
                          url.absoluteString());
        return type != WebViewNavigationType::LinkClicked || allowLinks;
    }
    void didStartLoad(WebView&) override { calls << QStringLiteral("start"); }
    void didFinishLoad(WebView&) override { calls << QStringLiteral("finish"); }
    void didFailLoadWithError(WebView&, const fnd::Error& error) override {
        calls << QStringLiteral("fail %1").arg(error.code());
    }
};
} // namespace

TEST(WebView, LoadsHtmlAndOffersLinksToTheDelegate) {
    auto web = std::make_shared<WebView>(QRectF(0, 0, 320, 400));
    auto recorder = std::make_shared<WebRecorder>();
    web->setDelegate(recorder);
    web->loadHTMLString(QStringLiteral("<html><body><h1>Passed</h1><p>OPTIONS 200</p>"
                                       "<script>document.write('ran')</script></body></html>"));
    // The load isn't finished when the call returns; the finish call arrives on a later turn.
    EXPECT_TRUE(web->isLoading());
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->calls.contains(u"finish"_qs); }));
    // HTML given as a string has no address, so the delegate is asked about about:blank, and as a
    // load of the kind "other".
    EXPECT_EQ(recorder->calls, (QStringList{u"should other about:blank"_qs, u"start"_qs, u"finish"_qs}));
    EXPECT_TRUE(web->plainText().contains(u"OPTIONS 200"_qs));
    // The word occurs only inside the script, so its absence shows both that the script didn't run
    // and that its source isn't displayed as text.
    EXPECT_FALSE(web->plainText().contains(u"ran"_qs));

    recorder->calls.clear();
    recorder->allowLinks = false;
    web->activateLink(QStringLiteral("https://example.com/help"));
    // A refused link ends there: no start, finish or failure follows the question.
    EXPECT_EQ(recorder->calls, QStringList{u"should link https://example.com/help"_qs});
    recorder->allowLinks = true;
    recorder->calls.clear();
    web->activateLink(QStringLiteral("https://example.com/help"));
    // An accepted web address gives exactly two calls, the question and a failure, so no page is
    // put in place of the current one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls.back(), u"fail -1002"_qs);
}

TEST(WebView, FilesLoadAndResourcesStayInsideTheBaseFolder) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("site"));
    QFile page(dir.filePath(QStringLiteral("site/report.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<p>Report <a href='detail.html'>detail</a></p>");
    // Closing writes the buffered bytes to disk. The web view opens the file by its path and would
    // otherwise find it empty.
    page.close();
    QFile detail(dir.filePath(QStringLiteral("site/detail.html")));
    ASSERT_TRUE(detail.open(QIODevice::WriteOnly));
    detail.write("<p>Detail page</p>");
    detail.close();
    // Placed one level above the page's folder, where a relative path from the page could reach
    // it.
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("top secret");
    secret.close();

    auto web = std::make_shared<WebView>(QRectF(0, 0, 320, 400));
    auto recorder = std::make_shared<WebRecorder>();
    web->setDelegate(recorder);
    web->loadRequest(fnd::Url::fromFilePath(page.fileName()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->calls.contains(u"finish"_qs); }));
    EXPECT_TRUE(web->plainText().contains(u"Report"_qs));
    // The browser refuses files outside the page's folder.
    EXPECT_FALSE(web->browser()
                     ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../secret.txt")))
                     .isValid());
    // The counterpart to the refusal above: the same call works for a file next to the page. Both
    // files exist, so the refusal comes from the location and not from a missing file.
    EXPECT_TRUE(web->browser()
                    ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("detail.html")))
                    .isValid());
    recorder->calls.clear();
    // The relative link is resolved against the page just loaded, so it finds the file in the same
    // folder.
    web->activateLink(QStringLiteral("detail.html"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->calls.contains(u"finish"_qs); }));
    EXPECT_TRUE(web->plainText().contains(u"Detail page"_qs));
    // The earlier calls are left in the list, which does no harm, since no load before this one
    // failed.
    web->loadRequest(fnd::Url::fromFilePath(dir.filePath(QStringLiteral("missing.html"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->calls.contains(u"fail -1100"_qs); }));
}

namespace {
struct MailFixture : ::testing::Test {
    // Every path in these tests is built from this folder, so a test without it stops here.
    void SetUp() override { ASSERT_TRUE(outbox.isValid()); }
    // The outbox is a static setting of the composer class. Left in place, it would send a later
    // test's mail to a folder that is deleted with this fixture.
    void TearDown() override { MailComposeViewController::setOutboxFolder({}); }
    // Builds the message that the mail tests share, with deliberately awkward parts: a character
    // outside ASCII in the subject, a line break in the body, a path step in one attachment's name
    // and a header line in the other's content type.
    std::shared_ptr<MailComposeViewController> makeComposer() {
        auto composer = std::make_shared<MailComposeViewController>();
        composer->setSubject(QStringLiteral("Vesquor Diagnostic Report - Passed(2) , Failed(1) \u2713"));
        composer->setMessageBody(QStringLiteral("<html><body><b>Results</b>\nline two</body></html>"), true);
        // The length is given explicitly: 2 letters, 2 control bytes and 7 letters make 11, the
        // size the tests expect to get back.
        composer->addAttachmentData(QByteArray("PK\x03\x04zipdata", 11), QStringLiteral("application/zip"),
                                    QStringLiteral("../Logs.zip"));
        // The line break in the type would start a new header if it were written as it is. The
        // parser should see application/octet-stream in its place and no extra header.
        composer->addAttachmentData(QByteArray("<p>report</p>"), QStringLiteral("text/html\r\nX-Injected: 1"),
                                    QStringLiteral("server.html"));
        // The handler writes into the fixture through this, so the composer must not report after
        // the test has ended. An error is stored only when there is one, and after a success the
        // error list stays empty.
        composer->didFinish = [this](MailComposeViewController&, MailComposeResult result,
                                     const std::optional<fnd::Error>& error) {
            results << int(result);
            if (error)
                errors << *error;
        };
        return composer;
    }
    QTemporaryDir outbox;
    QList<int> results;
    QList<fnd::Error> errors;
};
} // namespace

using MailComposer = MailFixture;

TEST_F(MailComposer, SendWritesAMessageThatAMailParserReads) {
    // The folder doesn't exist yet; sending has to make it.
    const QString folder = outbox.filePath(QStringLiteral("outbox"));
    MailComposeViewController::setOutboxFolder(folder);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    auto composer = makeComposer();
    composer->send();
    // With an outbox folder the result is there as soon as send() returns, so no wait is needed.
    EXPECT_EQ(results, QList<int>{int(MailComposeResult::Sent)});
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.eml")});
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(folder).filePath(files[0]);
    // Neither the group nor others may read the stored message.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Python's e-mail package reads the message back.
    QProcess python;
    // The path is passed as an argument of its own and read from sys.argv, so no character in it
    // can disturb the script's text.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, email
from email import policy
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)
print(m['Subject'])
print(m.get_content_type())
for part in m.iter_parts():
    print(part.get_content_type(), part.get_filename(), len(part.get_payload(decode=True)))
print(m.get_body(('html',)).get_content().strip())
print('X-Injected' in m)
)"),
                                                      path});
    ASSERT_TRUE(python.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
    ASSERT_GE(lines.size(), 6) << python.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0], u"Vesquor Diagnostic Report - Passed(2) , Failed(1) \u2713"_qs);
    EXPECT_EQ(lines[1], u"multipart/mixed"_qs);
    // The 49 bytes are the body exactly as given: 26 up to the closing b tag, 1 for the line break
    // and 22 after it. The encoding thus adds no byte and no final newline.
    EXPECT_EQ(lines[2], u"text/html None 49"_qs);
    // The slash in the name became an underscore, so the name can't lead out of the folder it is
    // saved in.
    EXPECT_EQ(lines[3], u"application/zip .._Logs.zip 11"_qs);
    EXPECT_EQ(lines[4], u"application/octet-stream server.html 13"_qs);
    EXPECT_EQ(lines[5], u"<html><body><b>Results</b>"_qs);
    // The body spans two lines and fills entries 5 and 6, so the answer about the extra header is
    // entry 7.
    EXPECT_EQ(lines[7], u"False"_qs);
}

TEST_F(MailComposer, HandsTheMessageToXdgEmailWithoutAShell) {
    // A stand-in xdg-email that records its arguments.
    const QString bin = outbox.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString record = outbox.filePath(QStringLiteral("args.txt"));
    QFile script(bin + QStringLiteral("/xdg-email"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The arguments go to a temporary name first and are then moved, so the record appears only
    // when it is complete. The one path replaces each %1, while %s is left for printf.
    script.write(
        QStringLiteral(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8());
    // Linux refuses to run a script's file while it is still open for writing, so it is closed
    // before it is made executable and used.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    auto composer = makeComposer();
    // The second recipient has the form of an option. Passed on, it would attach a file of the
    // sender's choosing, so it has to be missing from the arguments.
    composer->setToRecipients({QStringLiteral("admin@example.com"), QStringLiteral("--attach=/etc/passwd")});
    // Twice a name over the file system's 255 bytes hiding its extension behind a right-to-left
    // override: each copy gets a safe name of its own.
    const QString hiding = u"report.pdf\u202E"_qs + QString(300, u't') + u".exe"_qs;
    // In UTF-8 the name has 10 + 3 + 300 + 4 = 317 bytes. The same name is used twice, with
    // different contents, to show that the second copy doesn't replace the first.
    composer->addAttachmentData(QByteArray("first"), QStringLiteral("application/pdf"), hiding);
    composer->addAttachmentData(QByteArray("second"), QStringLiteral("application/pdf"), hiding);
    composer->send();
    // The outcome is xdg-email's, once it has ended; meanwhile the composer sends nothing more.
    EXPECT_TRUE(composer->isHandingOver());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.isEmpty(); }, 20));
    qputenv("PATH", oldPath);
    EXPECT_EQ(results, QList<int>{int(MailComposeResult::Sent)});
    EXPECT_FALSE(composer->isHandingOver());
    ASSERT_TRUE(QFile::exists(record));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The record ends in a newline, and without skipping empty parts the list would get an empty
    // last entry.
    const QStringList args = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args.mid(0, 3), (QStringList{u"--utf8"_qs, u"--subject"_qs, composer->subject()}));
    EXPECT_TRUE(args.contains(u"admin@example.com"_qs));
    EXPECT_FALSE(args.contains(u"--attach=/etc/passwd"_qs));
    // The zip was added first, so the first option belongs to it, and the argument after it is the
    // path of its copy.
    const qsizetype attach = args.indexOf(u"--attach"_qs);
    ASSERT_GE(attach, 0);
    QFile zip(args[attach + 1]);
    EXPECT_TRUE(zip.fileName().endsWith(u"/.._Logs.zip"_qs));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    // The copy has to match byte for byte, control bytes included.
    EXPECT_EQ(zip.readAll(), QByteArray("PK\x03\x04zipdata", 11));
    // Kept for the mail client in the application's private folder until the next start.
    EXPECT_TRUE(zip.fileName().startsWith(fnd::Paths::temporaryDirectory() + u'/'));
    QStringList hidingCopies;
    // Each path follows its option, so the list is read in pairs. The bound of i + 1 keeps the
    // look ahead inside the list.
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == u"--attach"_qs && args[i + 1].contains(u"report.pdf"_qs))
            hidingCopies << args[i + 1];
    ASSERT_EQ(hidingCopies.size(), 2);
    // The override character is gone, and the middle is cut so that the real extension stays: 10 +
    // 241 + 4 = 255 bytes.
    const QString safe = u"report.pdf"_qs + QString(241, u't') + u".exe"_qs;
    EXPECT_EQ(QFileInfo(hidingCopies[0]).fileName(), safe);
    // The number in front that keeps the names apart takes 2 bytes, so two more come off the
    // middle: 2 + 10 + 239 + 4 = 255.
    EXPECT_EQ(QFileInfo(hidingCopies[1]).fileName(), u"2-report.pdf"_qs + QString(239, u't') + u".exe"_qs);
    for (const QString& copy : hidingCopies) {
        EXPECT_LE(QFileInfo(copy).fileName().toUtf8().size(), 255);
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(zip.fileName()).absolutePath());
    }
    QFile first(hidingCopies[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first"));
    QFile second(hidingCopies[1]);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), QByteArray("second"));
    // The folder is closed to everybody but its owner, which covers the copies inside it as well.
    EXPECT_EQ(QFile::permissions(QFileInfo(zip.fileName()).absolutePath()) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    MailComposeViewController::removeHandedOverAttachments();
    // The name is looked up anew, so this holds even though the file is still open here: Linux
    // lets an open file be removed.
    EXPECT_FALSE(zip.exists());
}

TEST_F(MailComposer, HandOverThatFailsIsReportedAndLeavesNoCopies) {
    // A stand-in xdg-email that says what xdg-email says with no mail client on the desktop.
    const QString bin = outbox.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile script(bin + QStringLiteral("/xdg-email"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"xdg-email: no method available for opening 'mailto:x'\" >&2\nexit 3\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A regular file used below as if it were a folder. Nothing can be made beneath it, whatever
    // rights the user running the tests has.
    QFile plain(outbox.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // One way for sending to fail, with the description that the reported error should carry.
    struct Case {
        const char* name;
        QString path;   // PATH while sending
        QString outbox; // the outbox folder (none: xdg-email)
        QString description;
    };
    const Case cases[] = {
        {"xdg-email exits 3",
         bin,
         {},
         u"xdg-email ended with exit code 3: xdg-email: no method available for opening 'mailto:x'"_qs},
        {"no xdg-email", outbox.path(), {}, u"No mail client is set up."_qs},
        {"outbox not writable", bin, plain.fileName() + u"/outbox"_qs,
         u"The outbox folder cannot be made."_qs},
    };
    const QByteArray oldPath = qgetenv("PATH");
    // An ASSERT leaves the test function early, and the guard restores PATH on that way out too.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    const QString handOvers = fnd::Paths::join(fnd::Paths::temporaryDirectory(), u"MailAttachments"_qs);
    // Folders of this name may already be in the system's temporary folder, so the test compares
    // with this list instead of expecting none.
    const QStringList systemCopies =
        QDir(QDir::tempPath()).entryList({QStringLiteral("vesquor-mail-*")}, QDir::Dirs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        errors.clear();
        qputenv("PATH", c.path.toUtf8());
        // Set for every row, because the value of the row before would stay in force. An empty one
        // selects xdg-email.
        MailComposeViewController::setOutboxFolder(c.outbox);
        auto composer = makeComposer();
        composer->send();
        // Some failures may be known at once and others only when the program has ended; waiting
        // covers both.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !results.isEmpty(); }, 20));
        ASSERT_EQ(results, QList<int>{int(MailComposeResult::Failed)});
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].domain(), QString::fromUtf16(kMailComposeErrorDomain));
        EXPECT_EQ(errors[0].code(), kMailComposeErrorSendFailed);
        EXPECT_EQ(errors[0].localizedDescription(), c.description);
        EXPECT_FALSE(composer->isHandingOver());
        // Copies made for the hand-over must be gone once it has failed, since no mail client will
        // come to read them.
        EXPECT_TRUE(QDir(handOvers).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("vesquor-mail-*")}, QDir::Dirs),
                  systemCopies);
        // The composer stays usable after a failure.
        composer->send();
        // The second attempt has to end in a report of its own, so a failed hand-over must not
        // leave the composer waiting.
        ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 2; }, 20));
        EXPECT_EQ(results.back(), int(MailComposeResult::Failed));
    }
}

TEST_F(MailComposer, RealXdgEmailWithoutAMailClientIsAFailure) {
    // xdg-utils' own xdg-email on a desktop with no mail client, no browser and no desktop session
    // (an empty home and data folders, no display, no session bus): it says so and exits with 3.
    const QString program = u"/usr/bin/xdg-email"_qs;
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "xdg-utils is not installed";
    // Lists each variable that the test sets or unsets below. A change to one list needs the same
    // change to the other.
    testsupport::ScopedEnvironment environment(
        {"PATH", "HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
         "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER",
         "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"});
    const QString empty = outbox.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    qputenv("PATH", "/usr/bin:/bin");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        qputenv(name, empty.toUtf8());
    // Set to a path where nothing exists instead of being unset, since xdg-utils looks for
    // browsers of its own when the variable is empty.
    qputenv("BROWSER", QFile::encodeName(QDir(empty).filePath(QStringLiteral("no-browser"))));
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DISPLAY",
          "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        qunsetenv(name);
    auto composer = makeComposer();
    composer->setToRecipients({QStringLiteral("admin@example.com")});
    composer->send();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.isEmpty(); }, 30));
    ASSERT_EQ(results, QList<int>{int(MailComposeResult::Failed)});
    // Only the beginning is compared, because the rest of the program's line holds the mailto
    // address built from the message.
    EXPECT_TRUE(errors[0].localizedDescription().startsWith(
        u"xdg-email ended with exit code 3: xdg-email: no method available for opening 'mailto:"_qs))
        << errors[0].localizedDescription().toStdString();
    EXPECT_TRUE(QDir(fnd::Paths::join(fnd::Paths::temporaryDirectory(), u"MailAttachments"_qs))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(MailComposer, ToFieldTakesTypedRecipients) {
    auto composer = makeComposer();
    composer->setToRecipients({QStringLiteral("first@example.com")});
    auto window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
    window->setRootViewController(composer);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto* to = window->findChild<TextField*>(QStringLiteral("MailComposeTo"));
    // The field is found by its object name, so the test depends on that name and not on the
    // composer's layout.
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->text(), u"first@example.com");
    uitest::tap(*to);
    ASSERT_TRUE(testsupport::waitUntil([&] { return to->isEditing(); }));
    // The keyboard goes to the field (once the window is active).
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == to->editor(); }));
    // End puts the cursor behind the recipient already there. Typed elsewhere, the text would
    // split that address.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), u", second@example.com; third@example.com"_qs);
    // Comma and semicolon both separate recipients, and the spaces around them are dropped. The
    // header further down joins them with a comma and a space.
    EXPECT_EQ(composer->toRecipients(),
              (QStringList{u"first@example.com"_qs, u"second@example.com"_qs, u"third@example.com"_qs}));
    // What is typed is what the message is addressed to.
    EXPECT_TRUE(
        composer->messageData().contains("To: first@example.com, second@example.com, third@example.com\r\n"));
}

TEST_F(MailComposer, CancelAndNoClientAreReported) {
    const QByteArray oldPath = qgetenv("PATH");
    // The folder holds no programs and no outbox is set, so there is no way left to send.
    qputenv("PATH", outbox.path().toUtf8());
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    auto composer = makeComposer();
    composer->send();
    // With nothing to start, the failure is reported before send() returns.
    ASSERT_EQ(results, QList<int>{int(MailComposeResult::Failed)});
    EXPECT_EQ(errors[0].domain(), QString::fromUtf16(kMailComposeErrorDomain));
    qputenv("PATH", oldPath);
    composer->cancel();
    // Cancelling is still possible after a failed attempt and adds a report of its own.
    EXPECT_EQ(results.back(), int(MailComposeResult::Cancelled));
}

TEST(DeviceFacts, IdiomScaleAndHairline) {
    Device& device = Device::currentDevice();
    Screen& screen = Screen::mainScreen();
    // With no idiom set, the device derives it from the screen's size: 768 by 1024 counts as a
    // tablet, 375 by 667 as a phone.
    screen.setBounds(QSizeF(768, 1024));
    EXPECT_EQ(device.userInterfaceIdiom(), UserInterfaceIdiom::Pad);
    EXPECT_EQ(device.model(), u"iPad"_qs);
    screen.setBounds(QSizeF(375, 667));
    EXPECT_EQ(device.userInterfaceIdiom(), UserInterfaceIdiom::Phone);
    EXPECT_EQ(device.orientation(), DeviceOrientation::Portrait);
    // An idiom set by hand wins over the screen, which still has its phone size here.
    device.setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    EXPECT_EQ(device.userInterfaceIdiom(), UserInterfaceIdiom::Pad);
    device.setUserInterfaceIdiom(std::nullopt);
    screen.setScale(3);
    EXPECT_DOUBLE_EQ(screen.hairline(), 1.0 / 3);
    // Rounds down to whole pixels at scale 3: 10.5 is 31.5 pixels, which becomes 31, and 31 / 3 is
    // 10 1/3.
    EXPECT_DOUBLE_EQ(floorToScale(10.5), 10 + 1.0 / 3);
    // The screen is one object for the whole process, so both settings are cleared for the tests
    // that follow.
    screen.setScale(std::nullopt);
    screen.setBounds(std::nullopt);
}

} // namespace web_and_mail_test
