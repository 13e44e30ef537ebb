// The pasteboard message format against python3's plistlib (both directions) and the reader's
// outcomes against real named pasteboards and the store.
#include "app/openurl/PasteboardMessage.h"

#include "ShellFixture.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Codec.h"
#include "telemetry/notes/Pasteboard.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

namespace pasteboard_message_test {

using namespace Qt::StringLiterals;

// Checks the pasteboard message archive from both sides, with python3's plistlib standing in for
// the other application, and then the reader that turns such an archive into a stored message. One
// python script builds archives from a JSON description and the other describes an archive as
// JSON, so a mistake made alike in the C++ encoder and decoder still shows. The reader's tests put
// archives on uniquely named pasteboards, run a parser against them and inspect what its delegate
// was told, the resulting message in the store and what is left on the pasteboard. An account has
// to exist before a parse can succeed, because the parser is given an account id and fails on one
// it cannot find.
const QString kType = QString::fromUtf16(TekuMailPasteboardMessageItem::kPasteboardType);

// Writes a keyed archive the way the sibling applications' archiver does, from a JSON description:
// {"rootClass", "fields": {key: value}, "attachments": [{...}], "urls": {key: text}}; strings stay
// strings, integers numbers, booleans booleans; attachment "data" is given as text.
const QString kWriter = uR"PY(
import json, plistlib, sys
from plistlib import UID
spec = json.loads(sys.argv[1])
objects = ['$null']
classes = {}
def add(value):
    objects.append(value)
    return UID(len(objects) - 1)
def cls(name):
    if name not in classes:
        classes[name] = add({'$classname': name, '$classes': [name, 'NSObject']})
    return classes[name]
def obj(name, fields):
    d = {}
    at = add(d)
    for k, v in fields.items():
        if isinstance(v, bool) or isinstance(v, int):
            d[k] = v
        elif v is None:
            d[k] = UID(0)
        elif isinstance(v, bytes):
            d[k] = add(v)
        elif isinstance(v, str):
            d[k] = add(v)
        else:
            d[k] = v
    d['$class'] = cls(name)
    return at
attachments = []
for a in spec.get('attachments', []):
    a = dict(a)
    a['self.data'] = a['self.data'].encode()
    attachments.append(obj('TekuMailPasteboardFileAttachment', a))
fields = dict(spec.get('fields', {}))
fields['self.attachments'] = obj('NSArray', {'NS.objects': attachments})
for k, text in spec.get('urls', {}).items():
    fields[k] = obj('NSURL', {'NS.base': None, 'NS.relative': text})
root = obj(spec.get('rootClass', 'TekuMailPasteboardMessageItem'), fields)
archive = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {spec.get('rootKey', 'com.tovrin.mail.kTekuMailPasteboardMessageItemKey'): root}, '$objects': objects}
sys.stdout.buffer.write(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
)PY"_s;

// Reads an archive with plistlib and describes the root item as JSON.
const QString kReader = uR"PY(
import json, plistlib, sys
from plistlib import UID
archive = plistlib.loads(open(sys.argv[1], 'rb').read())
objects = archive['$objects']
def resolve(value):
    if isinstance(value, UID):
        if value.data == 0:
            return None
        value = objects[value.data]
    if isinstance(value, dict) and '$class' in value:
        name = objects[value['$class'].data]['$classname']
        out = {'$class': name}
        for k, v in value.items():
            if k != '$class':
                out[k] = resolve(v)
        return out
    if isinstance(value, list):
        return [resolve(v) for v in value]
    if isinstance(value, bytes):
        return {'bytes': value.decode()}
    return value
top = archive['$top']['com.tovrin.mail.kTekuMailPasteboardMessageItemKey']
print(json.dumps({'archiver': archive['$archiver'], 'version': archive['$version'], 'root': resolve(top)}))
)PY"_s;

// Keeps the parser's answer so a test can look at it after the wait. Success fills messageId and
// failure fills error; with neither filled, no answer has come.
class Recorder : public TekuMailPasteboardMessageParserDelegate {
public:
    void onPasteboardReaderCompletedProcessing(const std::shared_ptr<TekuMailPasteboardMessageParser>&,
                                               const store::ManagedObjectID& id) override {
        messageId = id;
        done = true;
    }
    void onPasteboardReaderCompletedWithError(const std::shared_ptr<TekuMailPasteboardMessageParser>&,
                                              const fnd::Error& failure) override {
        error = failure;
        done = true;
    }
    // The condition read() waits on. Both callbacks set it, so a failure ends the wait as promptly
    // as a success does.
    bool done = false;
    std::optional<store::ManagedObjectID> messageId;
    std::optional<fnd::Error> error;
};

// Fixture for both halves: it makes archives, puts them on pasteboards and runs the reader to its
// answer. Pasteboards are folders on disk, so the fixture has to remember and delete them itself.
class PasteboardMessage : public shell_fixture::ShellFixture {
protected:
    // The description travels as one compact JSON argument, and the script's standard output is
    // the finished binary archive. What the description leaves out is left out of the archive too,
    // except for the attachments array, which is written even when empty.
    QByteArray pythonArchive(const QJsonObject& spec) {
        return python(kWriter, {QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
    }
    // A fresh UUID in the name keeps tests from meeting each other's data. The map becomes one
    // item holding several types, which lets a test put a second type beside the message type.
    QString newPasteboard(const QMap<QString, QByteArray>& items) {
        const QString name = u"test-"_s + fnd::createUuidString();
        EXPECT_TRUE(Pasteboard::pasteboardWithName(name)->setItem(items));
        names_ << name;
        return name;
    }
    // The folders go before the base class takes its environment down. Names_ holds just the
    // pasteboards newPasteboard() made; the made-up names for the missing case are not in it
    // because no folder should exist for them.
    void TearDown() override {
        for (const QString& name : names_)
            QDir(QDir(Pasteboard::namedPasteboardsRoot()).filePath(name)).removeRecursively();
        ShellFixture::TearDown();
    }
    // Runs one parse from start to answer. Without an item name the reader looks under the message
    // type; with one it looks under that name instead. The recorder is held here through the whole
    // wait, which matters because a parse whose receiver has gone drops its message.
    std::shared_ptr<Recorder> read(const QString& name, std::optional<QString> item, const QString& accountId,
                                   bool attachments = true) {
        auto recorder = std::make_shared<Recorder>();
        auto parser =
            TekuMailPasteboardMessageParser::create(name, item, accountId, attachments, recorder, false);
        parser->beginParsing();
        // A timeout is recorded as a failure but the recorder is still returned, with neither
        // result set, so callers assert on messageId or error before using it.
        EXPECT_TRUE(testsupport::waitUntil([&] { return recorder->done; }, 30));
        return recorder;
    }
    QStringList names_;
};

// What this side writes is what the platform's archiver writes: plistlib reads the classes, keys,
// the 32-bit body format, the inline flag, the data and the URL objects back.
TEST_F(PasteboardMessage, ItsArchiveReadsInPlistlib) {
    TekuMailPasteboardMessageItem item;
    item.toRecipients = u"Ann <ann@example.org>"_s;
    item.subject = u"Report"_s;
    item.body = u"<p>Hello</p>"_s;
    item.bodyFormat = 1;
    item.sendReturnUrl = fnd::Url::fromString(u"sibling://sent"_s);
    // The two constructors cover both shapes of an attachment: the first sets type, inline flag
    // and content id, the second gives just a name and data. The checks below expect the second to
    // be archived with a null type and a false inline flag.
    item.attachments.emplace_back(u"a.txt"_s, u"text/plain"_s, true, u"cid1"_s, QByteArray("alpha"));
    item.attachments.emplace_back(u"b.bin"_s, QByteArray("beta"));
    auto data = item.archivedData();
    ASSERT_TRUE(data);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"archive"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*data);
    // Closing flushes the buffered bytes to disk; the script opens the file by path in another
    // process and could otherwise read a truncated archive.
    file.close();

    // If the script fails, its output does not parse and the object is empty, so the checks on
    // archiver, version and class fail rather than pass unnoticed.
    const QJsonObject read = QJsonDocument::fromJson(python(kReader, {file.fileName()})).object();
    EXPECT_EQ(read.value(u"archiver"_s).toString(), u"NSKeyedArchiver"_s);
    EXPECT_EQ(read.value(u"version"_s).toInt(), 100000);
    const QJsonObject root = read.value(u"root"_s).toObject();
    EXPECT_EQ(root.value(u"$class"_s).toString(), u"TekuMailPasteboardMessageItem"_s);
    EXPECT_EQ(root.value(u"self.toRecipients"_s).toString(), u"Ann <ann@example.org>"_s);
    // An unset field must still be written, as a reference to object 0, which the script turns
    // into JSON null. A key that was absent altogether would be undefined in Qt, not null, and
    // would fail here.
    EXPECT_TRUE(root.value(u"self.ccRecipients"_s).isNull());
    EXPECT_EQ(root.value(u"self.bodyFormat"_s).toInt(), 1);
    EXPECT_EQ(root.value(u"self.sendReturnUrl"_s).toObject().value(u"$class"_s).toString(), u"NSURL"_s);
    EXPECT_EQ(root.value(u"self.sendReturnUrl"_s).toObject().value(u"NS.relative"_s).toString(),
              u"sibling://sent"_s);
    EXPECT_TRUE(root.value(u"self.cancelReturnUrl"_s).isNull());
    // The list is itself an archived NSArray object, so the elements are one level down, under
    // NS.objects.
    const QJsonArray attachments =
        root.value(u"self.attachments"_s).toObject().value(u"NS.objects"_s).toArray();
    ASSERT_EQ(attachments.size(), 2);
    const QJsonObject first = attachments.at(0).toObject();
    EXPECT_EQ(first.value(u"$class"_s).toString(), u"TekuMailPasteboardFileAttachment"_s);
    EXPECT_EQ(first.value(u"self.isInline"_s).toBool(), true);
    EXPECT_EQ(first.value(u"self.contentId"_s).toString(), u"cid1"_s);
    // The script wraps binary data in an object with a "bytes" key, which tells it apart from a
    // string; data archived as text would give an empty value here.
    EXPECT_EQ(first.value(u"self.data"_s).toObject().value(u"bytes"_s).toString(), u"alpha"_s);
    EXPECT_EQ(attachments.at(1).toObject().value(u"self.isInline"_s).toBool(), false);
    EXPECT_TRUE(attachments.at(1).toObject().value(u"self.mimeType"_s).isNull());

    // And it reads back unchanged.
    auto back = TekuMailPasteboardMessageItem::fromArchivedData(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->subject, item.subject);
    EXPECT_EQ(back->attachments.size(), 2u);
    EXPECT_EQ(back->attachments[0].data, QByteArray("alpha"));
    EXPECT_EQ(back->sendReturnUrl->absoluteString(), u"sibling://sent"_s);
}

// A sibling's archive becomes a saved message: recipients, a subject without its line breaks, an
// HTML body (format 2) with the signature, both attachments stored; the message type is erased.
TEST_F(PasteboardMessage, ASiblingsArchiveBecomesAMessage) {
    const auto account = makeAccount();
    const QByteArray archive = pythonArchive(QJsonObject{
        {u"fields"_s, QJsonObject{{u"self.toRecipients"_s, u"Ann <ann@example.org>, bob@example.org"_s},
                                  {u"self.subject"_s, u"Quarterly\r\nBcc: spy@evil.example"_s},
                                  {u"self.body"_s, u"<p>Numbers</p>"_s},
                                  {u"self.bodyFormat"_s, 2}}},
        {u"urls"_s, QJsonObject{{u"self.cancelReturnUrl"_s, u"sibling://cancelled"_s}}},
        {u"attachments"_s, QJsonArray{QJsonObject{{u"self.displayName"_s, u"../../numbers.csv"_s},
                                                  {u"self.mimeType"_s, u"text/csv"_s},
                                                  {u"self.data"_s, u"1,2,3"_s}},
                                      QJsonObject{{u"self.displayName"_s, u"logo.png"_s},
                                                  {u"self.contentId"_s, u"logo"_s},
                                                  {u"self.isInline"_s, true},
                                                  {u"self.data"_s, u"PNG"_s}}}}});
    const QString name = newPasteboard({{kType, archive}, {u"other.type"_s, QByteArray("kept")}});
    const auto recorder = read(name, std::nullopt, account->accountId());
    // On failure the message shows the error code, or 0 when the reader gave no answer at all.
    ASSERT_TRUE(recorder->messageId) << (recorder->error ? recorder->error->code() : 0);

    const auto context = stack_->managedObjectContext();
    auto message =
        std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(*recorder->messageId));
    ASSERT_TRUE(message);
    // Each line break character becomes one space, so the CR LF pair leaves two. The text after it
    // stays part of the subject, and the empty ccRecipients below fits with no further header
    // having been made of it.
    EXPECT_EQ(message->subject(), u"Quarterly  Bcc: spy@evil.example"_s);
    EXPECT_EQ(message->toRecipients().size(), 2u);
    EXPECT_TRUE(message->ccRecipients().empty());
    ASSERT_TRUE(message->itemBody());
    EXPECT_EQ(message->itemBody()->bodyTypeValue(), BodyTypeHtml);
    // Only the beginning is compared: the signature block must follow the body directly, whatever
    // the rest of it holds.
    EXPECT_TRUE(message->itemBody()->body().startsWith(u"<p>Numbers</p><div class=\"signature\">"_s));
    ASSERT_EQ(message->fileAttachments().size(), 2u);
    // Names are gathered and sorted because the order of the stored attachments is not what is
    // tested. The folders in "../../numbers.csv" must be gone, leaving "numbers.csv".
    QStringList names;
    for (const auto& attachment : message->fileAttachments()) {
        names << attachment->displayName();
        QFile stored(attachment->absoluteFilePath());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << attachment->absoluteFilePath().toStdString();
        EXPECT_FALSE(stored.readAll().isEmpty());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{u"logo.png"_s, u"numbers.csv"_s}));

    const auto pasteboard = Pasteboard::pasteboardWithName(name);
    // Erased means the type is still there with empty data. If the type were missing, value_or
    // would give "x" and the comparison would fail, so the two states are told apart.
    EXPECT_EQ(pasteboard->dataForPasteboardType(kType).value_or("x"), QByteArray());
}

// Each failure is one error code; the message type is erased only after data was read and only
// without an item name.
TEST_F(PasteboardMessage, FailuresAreErrorsAndLeaveThePasteboardAsDocumented) {
    const auto account = makeAccount();
    // A well-formed archive with nothing but a subject, so in the case with the unknown account
    // the account is the one thing that can fail.
    const QByteArray good =
        pythonArchive(QJsonObject{{u"fields"_s, QJsonObject{{u"self.subject"_s, u"Hi"_s}}}});
    // Both archives are valid property lists. The first has a root object of a class the decoder
    // does not accept, the second a proper item under a key the reader does not look for; both
    // must end in the same code as plain garbage.
    const QByteArray foreignClass = pythonArchive(QJsonObject{{u"rootClass"_s, u"NSSecretRunner"_s}});
    const QByteArray noRoot = pythonArchive(QJsonObject{{u"rootKey"_s, u"somethingElse"_s}});
    // One row gives the pasteboard's contents, how the reader is called, and the code and message
    // type data expected afterwards.
    struct Case {
        const char* name;
        QMap<QString, QByteArray> items; // empty: no pasteboard at all
        std::optional<QString> itemName;
        QString accountId;
        qint64 code;
        // An empty byte array expects the type to be erased. No value expects it to be as it was
        // put there, or absent if it never was.
        std::optional<QByteArray> typeAfter;
    };
    const QString id = account->accountId();
    // The codes follow the reader's progress: 1 for no pasteboard, 2 for no data, 3 for data that
    // gives no item, 4 for an unknown account. From 3 on the data has been read, so without an
    // item name the type is already erased, even though no message came of it.
    const Case cases[] = {
        {"no such pasteboard", {}, {}, id, 1, {}},
        {"no data under the type", {{u"other.type"_s, "x"}}, {}, id, 2, {}},
        {"not an archive: erased", {{kType, "garbage"}}, {}, id, 3, QByteArray()},
        {"a class not allowed: erased", {{kType, foreignClass}}, {}, id, 3, QByteArray()},
        {"no item under the root key", {{kType, noRoot}}, {}, id, 3, QByteArray()},
        {"an account that does not exist", {{kType, good}}, {}, u"no-such-account"_s, 4, QByteArray()},
        {"item name: never erased",
         {{u"custom.item"_s, "garbage"}, {kType, good}},
         u"custom.item"_s,
         id,
         3,
         good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name =
            c.items.isEmpty() ? u"missing-"_s + fnd::createUuidString() : newPasteboard(c.items);
        const auto recorder = read(name, c.itemName, c.accountId);
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain(),
                  QString::fromUtf16(TekuMailPasteboardMessageParser::kErrorDomain));
        EXPECT_EQ(recorder->error->code(), c.code);
        if (!c.items.isEmpty()) {
            // Three outcomes are folded together here. The "other.type" row never had the message
            // type and expects none; the erased rows expect empty data; the item name row fails on
            // the garbage in "custom.item" and expects the good archive under the message type to
            // be untouched.
            EXPECT_EQ(Pasteboard::pasteboardWithName(name)->dataForPasteboardType(kType),
                      c.items.contains(kType) ? (c.typeAfter ? c.typeAfter : c.items.value(kType))
                                              : std::nullopt);
        } else {
            // Looking for a pasteboard that does not exist must not create its folder as a side
            // effect.
            EXPECT_FALSE(QFileInfo::exists(QDir(Pasteboard::namedPasteboardsRoot()).filePath(name)));
        }
    }
}

// With attachments not allowed the message keeps everything else; when the receiver has gone before
// the answer, the message leaves the store again.
TEST_F(PasteboardMessage, AttachmentsNotAllowedAndAGoneReceiver) {
    const auto account = makeAccount();
    // The recipients are an empty string rather than absent, which must give no recipients instead
    // of one blank one. The attachment is there so that the first parse has something to leave
    // out.
    const QByteArray archive = pythonArchive(QJsonObject{
        {u"fields"_s, QJsonObject{{u"self.subject"_s, u"Files"_s}, {u"self.toRecipients"_s, QString()}}},
        {u"attachments"_s,
         QJsonArray{QJsonObject{{u"self.displayName"_s, u"a.txt"_s}, {u"self.data"_s, u"a"_s}}}}});
    const auto recorder = read(newPasteboard({{kType, archive}}), std::nullopt, account->accountId(), false);
    ASSERT_TRUE(recorder->messageId);
    auto message = std::dynamic_pointer_cast<MessageItem>(
        stack_->managedObjectContext()->existingObjectWithID(*recorder->messageId));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->subject(), u"Files"_s);
    EXPECT_TRUE(message->fileAttachments().empty());
    EXPECT_TRUE(message->toRecipients().empty());

    auto gone = std::make_shared<Recorder>();
    auto parser = TekuMailPasteboardMessageParser::create(newPasteboard({{kType, archive}}), std::nullopt,
                                                          account->accountId(), true, gone, false);
    // The parse is called directly here instead of through beginParsing(), so the test can step in
    // between the work and the answer, which is delivered on the main queue.
    parser->parse();
    // This has to come after parse() and before the queue is drained: the message has then been
    // made, but nobody is left to be told of it. It relies on the parser not keeping its receiver
    // alive.
    gone.reset();
    testsupport::drainMainQueue();
    const auto count = stack_->managedObjectContext()->countForFetchRequest(
        store::FetchRequest::withEntityName(u"MessageItem"_s));
    ASSERT_TRUE(count);
    // The one message left is "Files" from the first half of the test. A count of 2 would mean the
    // second parse left behind a message no one was told about.
    EXPECT_EQ(*count, 1);
}

} // namespace pasteboard_message_test
