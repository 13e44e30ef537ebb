// The notes-app exchange: keyed archives cross-checked both ways with python's plistlib, hostile
// archives refused, and the hand-over to a python3 script playing the notes application.
#include "LogCapture.h"
#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/foundation/UrlOpener.h"
#include "telemetry/notes/KeyedArchive.h"
#include "telemetry/notes/Pasteboard.h"
#include "telemetry/notes/TNNotesSharingPackage.h"
#include "telemetry/notes/TekuNotesManager.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace NotesExchangeTest {

// Python builds archives with plistlib: `objects` is a Python expression of the "$objects" list
// (UID(n) references), the top key "kTNPackageDataKey" points at `top`.
QByteArray pythonArchive(const QString& objects, int top = 1) {
    // The two arguments are pasted into the script as Python source, so `objects` may be any
    // expression, such as a list comprehension. `top` is an index into that list: the default 1
    // picks the entry right after '$null'. The archive goes to stdout as raw binary plist bytes,
    // which is why the script writes to sys.stdout.buffer and not through print.
    const auto output = testsupport::runPython(
        u"import plistlib,sys\nfrom plistlib import UID\n"
        u"objs = "_s +
        objects +
        u"\n"
        u"a = {'$archiver':'NSKeyedArchiver','$version':100000,'$top':{'kTNPackageDataKey':UID("_s +
        QString::number(top) +
        u")},'$objects':objs}\n"
        u"sys.stdout.buffer.write(plistlib.dumps(a, fmt=plistlib.FMT_BINARY))\n"_s);
    // A failed Python run ends up as an empty array, so callers that need a real archive must
    // check for emptiness themselves.
    return output.value_or(QByteArray());
}

// Each UID is a position in this list, so inserting or moving an entry means renumbering the
// references. The package is 1 and its class 2; sender 3, recipients 4 (holding 6), subject 7,
// body 8, attachments 9 (holding 10). Entry 10 takes its name from 13 and its bytes from 14.
// UID(0) points at '$null' and stands for a field that is not set.
const QString kPythonPackage =
    u"['$null', "
    u"{'$class':UID(2),'kTNPackageOPTypeKey':5,'kTNPackageSenderKey':UID(3),'kTNPackageToEmailsKey':UID(4),"
    u"'kTNPackageCCEmailsKey':UID(0),'kTNPackageBCCEmailsKey':UID(0),'kTNPackageSubjectKey':UID(7),"
    u"'kTNPackageBodyKey':UID(8),'kTNPackageAttachmentsKey':UID(9),'kTNPackageReturnURLKey':UID(0)},"
    u"{'$classname':'TNNotesSharingPackage','$classes':['TNNotesSharingPackage','NSObject']},"
    u"'a@example.org', {'$class':UID(5),'NS.objects':[UID(6)]}, "
    u"{'$classname':'NSArray','$classes':['NSArray','NSObject']},"
    u"'b@example.org', {'$class':UID(12),'NS.string':'Subject'}, '<p>Body</p>', "
    u"{'$class':UID(5),'NS.objects':[UID(10)]},"
    u"{'$class':UID(11),'kTNPackageAttachMentNameKey':UID(13),'kTNPackageAttachMentDataKey':UID(14),"
    u"'kTNPackageAttachMentContentIDKey':UID(0),'kTNPackageAttachMentMimeKey':UID(0),'"
    u"kTNPackageAttachMentIsInLineKey':True},"
    u"{'$classname':'TNAttachMentObject','$classes':['TNAttachMentObject','NSObject']},"
    u"{'$classname':'NSMutableString','$classes':['NSMutableString','NSString','NSObject']}, 'a.png', b'\\x89PNG']"_s;

// Checks the writer twice: first through the project's own reader, then through plistlib, so that
// a mistake shared by writer and reader would still show up in the second half.
TEST(NotesArchive, APackageRoundTripsAndPythonReadsItsGraph) {
    TNNotesSharingPackage package;
    package.opType = TNNotesSharingPackage::kOpTypeNewNote;
    package.bodyHTML = u"<b>Grüße</b>"_s;
    package.returnURL = u"tvnmailex://?kTNPasteboardNameQuery#"_s;
    package.toEmails = QStringList{u"x@example.org"_s};
    package.attachmentArray =
        std::vector<TNAttachMentObject>{{u"n.txt"_s, "bytes", u"cid1"_s, u"text/plain"_s, true}};
    // cc, bcc, subject and sender are left unset on purpose; the checks below look at how unset
    // fields travel.
    const auto data = package.dataRepresentation();
    ASSERT_TRUE(data);

    const auto read = TNNotesSharingPackage::buildSharingPackageObjectFromData(*data);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->opType, 4);
    EXPECT_EQ(read->bodyHTML, package.bodyHTML);
    EXPECT_EQ(read->returnURL, package.returnURL);
    EXPECT_EQ(read->toEmails, package.toEmails);
    // A field that was never set has to come back as not set, which is different from an empty
    // list or an empty string.
    EXPECT_FALSE(read->ccEmails);
    EXPECT_TRUE(read->subject.isNull());
    EXPECT_TRUE(read->senderEmail.isNull());
    ASSERT_TRUE(read->attachmentArray);
    ASSERT_EQ(read->attachmentArray->size(), 1u);
    EXPECT_EQ(read->attachmentArray->front().attachmentData, QByteArray("bytes"));
    EXPECT_TRUE(read->attachmentArray->front().isInline);

    QTemporaryDir dir;
    QFile file(dir.filePath(u"a.plist"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*data);
    // Closing flushes the buffered bytes to disk; Python opens the file by path and could
    // otherwise see a short archive.
    file.close();
    // The script walks the graph by hand: '$top' gives the UID of the package, and `d` follows a
    // UID into '$objects', turning UID 0 into None. The operation type and the inline flag are
    // read without `d` because they are stored as plain values inside their dictionaries, not as
    // references.
    const auto output = testsupport::runPython(
        u"import plistlib,sys,json\n"
        u"a = plistlib.load(open(sys.argv[1],'rb'))\n"
        u"o = a['$objects']\n"
        u"p = o[a['$top']['kTNPackageDataKey'].data]\n"
        u"d = lambda v: None if v.data == 0 else o[v.data]\n"
        u"att = d(p['kTNPackageAttachmentsKey'])\n"
        u"first = o[att['NS.objects'][0].data]\n"
        u"print(json.dumps({'archiver':a['$archiver'],'version':a['$version'],'null':o[0],"
        u"'class':o[p['$class'].data]['$classname'],'keys':sorted(k for k in p if k!='$class'),"
        u"'op':p['kTNPackageOPTypeKey'],'body':d(p['kTNPackageBodyKey']),'sender':d(p['kTNPackageSenderKey'])"
        u","
        u"'arrayClass':o[att['$class'].data]['$classname'],'attClass':o[first['$class'].data]['$classname'],"
        u"'inline':first['kTNPackageAttachMentIsInLineKey'],'data':d(first['kTNPackageAttachMentDataKey']).decode()}))\n"_s,
        {file.fileName()});
    ASSERT_TRUE(output);
    const QJsonObject seen = QJsonDocument::fromJson(*output).object();
    EXPECT_EQ(seen.value(u"archiver"_s).toString(), u"NSKeyedArchiver"_s);
    EXPECT_EQ(seen.value(u"version"_s).toInt(), 100000);
    EXPECT_EQ(seen.value(u"null"_s).toString(), u"$null"_s);
    EXPECT_EQ(seen.value(u"class"_s).toString(), u"TNNotesSharingPackage"_s);
    // The nine are operation type, sender, to, cc, bcc, subject, body, attachments and return URL;
    // the script has already dropped '$class'.
    EXPECT_EQ(seen.value(u"keys"_s).toArray().size(), 9); // every field, set or not
    EXPECT_EQ(seen.value(u"op"_s).toInt(), 4);
    EXPECT_EQ(seen.value(u"body"_s).toString(), u"<b>Grüße</b>"_s);
    // isNull() is true for a JSON null but false for a missing key, so this also proves that the
    // script reported the sender.
    EXPECT_TRUE(seen.value(u"sender"_s).isNull());
    EXPECT_EQ(seen.value(u"arrayClass"_s).toString(), u"NSArray"_s);
    EXPECT_EQ(seen.value(u"attClass"_s).toString(), u"TNAttachMentObject"_s);
    EXPECT_TRUE(seen.value(u"inline"_s).toBool());
    EXPECT_EQ(seen.value(u"data"_s).toString(), u"bytes"_s);
}

// The opposite direction: the input comes from plistlib, so the reader cannot lean on habits of
// the project's own writer.
TEST(NotesArchive, APackageWrittenByPythonIsRead) {
    const auto read = TNNotesSharingPackage::buildSharingPackageObjectFromData(pythonArchive(kPythonPackage));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->opType, 5);
    EXPECT_EQ(read->senderEmail, u"a@example.org"_s);
    EXPECT_EQ(read->toEmails, QStringList{u"b@example.org"_s});
    // This subject is an NSMutableString object with its text under 'NS.string', while the sender
    // is a bare plist string. Both forms must give an ordinary string.
    EXPECT_EQ(read->subject, u"Subject"_s);
    EXPECT_EQ(read->bodyHTML, u"<p>Body</p>"_s);
    ASSERT_TRUE(read->attachmentArray);
    EXPECT_EQ(read->attachmentArray->front().attachmentName, u"a.png"_s);
    // The first byte, 0x89, is not valid UTF-8 on its own, so the comparison fails if attachment
    // bytes are ever passed through a text conversion.
    EXPECT_EQ(read->attachmentArray->front().attachmentData, QByteArray("\x89PNG"));
}

TEST(NotesArchive, HostileOrBrokenArchivesGiveNothingAndOneLogLine) {
    // In the cycle row, package 1 names array 3 as its body and array 3 contains package 1 again.
    // In the nesting row, entry 1 is the class and entries 2 to 61 are arrays, each holding the
    // next index, until 61 points at 'end' in 62; hence the top index 2. The object-count row has
    // 2 + 20001 = 20003 entries. The last row swaps one letter for another, which keeps the string
    // length and so leaves the offsets of the binary plist valid.
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"not an archive", QByteArray("plain text")},
        {"empty", QByteArray()},
        {"a class not allowed",
         pythonArchive(
             u"['$null', {'$class':UID(2),'NS.relative':UID(3)}, {'$classname':'NSURL','$classes':['NSURL','NSObject']}, 'file:///etc/passwd']"_s)},
        {"a cycle",
         pythonArchive(
             u"['$null', {'$class':UID(2),'kTNPackageBodyKey':UID(3)}, "
             u"{'$classname':'TNNotesSharingPackage','$classes':['TNNotesSharingPackage','NSObject']},"
             u" {'$class':UID(4),'NS.objects':[UID(1)]}, {'$classname':'NSArray','$classes':['NSArray','NSObject']}]"_s)},
        {"nested too deeply",
         pythonArchive(u"['$null', {'$classname':'NSArray','$classes':['NSArray','NSObject']}] + "
                       u"[{'$class':UID(1),'NS.objects':[UID(i+3)]} for i in range(60)] + ['end']"_s,
                       2)},
        {"too many objects", pythonArchive(u"['$null', 'x'] + ['y'] * 20001"_s)},
        {"another archiver", pythonArchive(u"['$null']"_s).replace("NSKeyedArchiver", "NSKeyedArchivez")},
    };
    for (const auto& [name, data] : rows) {
        SCOPED_TRACE(name);
        // Rows built by Python must not be empty: an empty archive is refused as well, so a failed
        // Python run would let the row pass without testing its own case.
        if (std::string(name) != "empty" && std::string(name) != "not an archive") {
            ASSERT_FALSE(data.isEmpty());
        }
        // The captured log keeps growing over the rows, so the count is taken before the call and
        // compared with exactly one more afterwards. Two lines for one refusal would fail too.
        const auto before = testsupport::loggedLinesContaining(u"Caught exception with name="_s).size();
        EXPECT_FALSE(TNNotesSharingPackage::buildSharingPackageObjectFromData(data));
        EXPECT_EQ(testsupport::loggedLinesContaining(u"Caught exception with name="_s).size(), before + 1);
    }
}

// ---- The hand-over ----

class NotesHandOverTest : public ::testing::Test {
protected:
    // Points the runtime directory at a temporary one for the length of the test. The notes script
    // is started with the same value, so both sides of the exchange work in the same place.
    void SetUp() override {
        runtime_ = qEnvironmentVariable("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    }
    void TearDown() override {
        // The handlers are process-wide and the opening one holds `this`, so they must be gone
        // before the fixture is destroyed.
        fnd::UrlOpener::setHandlers(nullptr, nullptr);
        // qEnvironmentVariable gives an empty string for an unset variable, so empty is restored
        // by unsetting.
        if (runtime_.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime_.toUtf8());
    }
    // Installs handlers: the schemes in `installed` can be opened; opening runs the notes script.
    void install(const QStringList& installed) {
        const QString result = dir_.filePath(u"result.json"_s);
        const QString runtime = dir_.path();
        // The first handler answers whether a URL can be opened, the second opens it. A URL
        // without a scheme is looked up as an empty string. Calling install() again replaces the
        // list, which is how a test removes an app halfway through.
        fnd::UrlOpener::setHandlers(
            [installed](const fnd::Url& url) { return installed.contains(url.scheme().value_or(QString())); },
            [result, runtime, this](const fnd::Url& url) {
                // Recorded before the script runs, so the URL can still be inspected when the
                // script fails.
                opened_ = url.absoluteString();
                const auto run =
                    testsupport::runProgram({u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_NOTES_APP_SCRIPT),
                                             url.absoluteString(), result},
                                            60, {u"XDG_RUNTIME_DIR="_s + runtime});
                if (!run || run->exitCode != 0) {
                    // ADD_FAILURE is used because the fatal ASSERT macros return without a value
                    // and cannot be used in a lambda that returns bool.
                    ADD_FAILURE() << "notes script: "
                                  << (run ? run->errors.toStdString() : std::string("did not run"));
                    return false;
                }
                QFile file(result);
                file.open(QIODevice::ReadOnly);
                // What the script found in the archive reaches the tests through this JSON file.
                seen_ = QJsonDocument::fromJson(file.readAll()).object();
                return true;
            });
    }

    QTemporaryDir dir_;
    QString runtime_;
    QString opened_;
    QJsonObject seen_;
};

// With both schemes available the newer one must be chosen.
TEST_F(NotesHandOverTest, TheNewerNotesAppGetsTheArchiveAsAPasteboardItemNamedInTheUrl) {
    install({u"tvnnotesex"_s, u"tvnnotes"_s});
    ASSERT_TRUE(TekuNotesManager::flipToTekuNotesCreatingNewNoteWithText(u"Selected <text> & more"_s));
    EXPECT_TRUE(opened_.startsWith(u"tvnnotesex://kSendDataAction?pasteboardname="_s))
        << opened_.toStdString();
    EXPECT_EQ(seen_.value(u"opType"_s).toInt(), 4);
    // The markup characters arrive exactly as given: selected text is not HTML-escaped on its way
    // into the body.
    EXPECT_EQ(seen_.value(u"body"_s).toString(), u"Selected <text> & more"_s);
    EXPECT_EQ(seen_.value(u"returnURL"_s).toString(), u"tvnmailex://?kTNPasteboardNameQuery#"_s);
    EXPECT_TRUE(seen_.value(u"subject"_s).isNull());
    EXPECT_EQ(seen_.value(u"keys"_s).toArray().size(), 9);
    // The type under which the script found the data has to be the item name that closes the URL;
    // otherwise the receiver would look for the wrong item.
    EXPECT_TRUE(opened_.endsWith(u"pasteboarditemname="_s + seen_.value(u"type"_s).toString()));
}

// The older scheme is used when the newer one cannot be opened. Its URL carries no item name, so
// the data is found under a fixed type instead. Type 5 marks appending, where 4 marked a new note.
TEST_F(NotesHandOverTest, TheOlderNotesAppGetsTheDataPackageTypeAndNothingOpensWithoutANotesApp) {
    install({u"tvnnotes"_s});
    ASSERT_TRUE(TekuNotesManager::flipToTekuNotesAppendingToExistingNoteWithText(u"More"_s));
    EXPECT_TRUE(opened_.startsWith(u"tvnnotes://?kTNPasteboardNameQuery#"_s)) << opened_.toStdString();
    EXPECT_EQ(seen_.value(u"type"_s).toString(), u"com.tovrin.NotesDataSharing.DataPackage"_s);
    EXPECT_EQ(seen_.value(u"opType"_s).toInt(), 5);
    EXPECT_EQ(seen_.value(u"body"_s).toString(), u"More"_s);

    install({});
    // The URL of the first hand-over is still stored; without clearing it the last check could not
    // tell whether anything was opened.
    opened_.clear();
    EXPECT_FALSE(TekuNotesManager::createNoteUsingText(u"x"_s, true));
    EXPECT_TRUE(opened_.isEmpty());
}

// Names and types that could climb out of the pasteboard directory are refused, such as a bare
// "..", a slash, or a backslash after dots.
TEST(Pasteboards, NamesFromOutsideAreCheckedAndTheGeneralOneIsTheClipboard) {
    for (const QString& bad : {u""_s, u".."_s, u"."_s, u"a/b"_s, u"..\\x"_s})
        EXPECT_FALSE(Pasteboard::pasteboardWithName(bad)) << bad.toStdString();
    auto named = Pasteboard::pasteboardWithName(u"board-1"_s);
    ASSERT_TRUE(named);
    // The type is checked separately from the name: a valid board still refuses a type that
    // contains a path.
    EXPECT_FALSE(named->setData("x", u"../escape"_s));
    ASSERT_TRUE(named->setData("payload", u"com.tovrin.type"_s));
    // Read through a second object made from the same name, which shows that the data belongs to
    // the name and not to the instance that wrote it.
    EXPECT_EQ(Pasteboard::pasteboardWithName(u"board-1"_s)->dataForPasteboardType(u"com.tovrin.type"_s),
              QByteArray("payload"));
    // Masking with ReadOther must leave nothing: other users of the machine may not read the
    // board.
    EXPECT_EQ(QFileInfo(Pasteboard::namedPasteboardsRoot() + u"/board-1"_s).permissions() & QFile::ReadOther,
              QFileDevice::Permissions());

    auto general = Pasteboard::generalPasteboard();
    ASSERT_TRUE(general->setData("clip", u"com.tovrin.NotesDataSharing.DataPackage"_s));
    EXPECT_EQ(general->dataForPasteboardType(u"com.tovrin.NotesDataSharing.DataPackage"_s),
              QByteArray("clip"));
}

} // namespace NotesExchangeTest
