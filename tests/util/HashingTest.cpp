/*
 * Checks SHA-256 over files, over data in memory and through the asynchronous TKHash object.
 * Digests are compared with known values, with Python's hashlib and with each other, so an error
 * shared by the file and data forms would still show. The failure tests pin the error domain and
 * code of each case. The asynchronous tests let work run on the object's own queue and then spin
 * the main loop, because that is where the delegate is called.
 */
#include "LogCapture.h"
#include "TestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "util/DataUtils.h"
#include "util/FileHash.h"
#include "util/TKHash.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace hashing_test {

namespace {

const QString kEmptySha256 =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
const QString kAbcSha256 = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

// A failed write is recorded as a test failure, but the path is still returned and the caller goes
// on.
QString writeFile(const QString& name, const QByteArray& data) {
    const QString path = fnd::Paths::join(fnd::Paths::temporaryDirectory(), name);
    EXPECT_TRUE(fnd::FileManager::writeData(path, data).ok());
    return path;
}

// Bytes that differ from chunk to chunk, so a chunk read twice or skipped changes the digest.
QByteArray patternData(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    // The first term alone repeats every 256 bytes, so all chunks would be alike. The second adds
    // 1 for each 4096 bytes: byte 0 is 0, byte 4096 is 1, and byte 262144, the first of the second
    // chunk, is 64.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31 + i / 4096) & 0xff);
    return data;
}

// python3's hashlib, as an independent reference.
QString pythonSha256(const QString& path) {
    const auto out =
        testsupport::runPython(QStringLiteral("import hashlib, sys\n"
                                              "print(hashlib.sha256(open(sys.argv[1], 'rb').read())"
                                              ".hexdigest())\n"),
                               {path});
    // If Python gives no output the result is an empty string, which equals no digest, so the
    // comparison fails instead of being skipped.
    return out ? QString::fromLatin1(out->trimmed()) : QString();
}

fnd::Url fileUrl(const QString& path) {
    return fnd::Url::fromFilePath(path);
}

// ---- FileHash and the synchronous TKHash forms --------------------------------------------------

TEST(FileHashTest, KnownDigestsOfFilesAndData) {
    // The error starts out filled to show that a success clears it.
    fnd::Error error(QStringLiteral("stale"), 99);
    EXPECT_EQ(FileHash::sha256HashOfFileAtPath(writeFile(QStringLiteral("empty"), {}), &error), kEmptySha256);
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_EQ(FileHash::sha256HashOfFileAtPath(writeFile(QStringLiteral("abc"), "abc")), kAbcSha256);
    EXPECT_EQ(DataUtils::sha256AsString({}), kEmptySha256);
    EXPECT_EQ(DataUtils::sha256AsString("abc"), kAbcSha256);
}

TEST(FileHashTest, FileAndDataFormsAgreeAcrossChunkBoundaries) {
    // The sizes lie one below, at and one above the chunk size of 262144, and the last one takes
    // three full chunks and a rest of 7 bytes.
    for (const qsizetype size :
         {qsizetype(1), qsizetype(262143), qsizetype(262144), qsizetype(262145), qsizetype(3 * 262144 + 7)}) {
        SCOPED_TRACE(size);
        const QByteArray data = patternData(size);
        const QString path = writeFile(QStringLiteral("data-%1").arg(size), data);
        const std::optional<QString> digest = FileHash::sha256HashOfFileAtPath(path);
        ASSERT_TRUE(digest);
        EXPECT_EQ(digest->size(), 64);
        EXPECT_EQ(*digest, pythonSha256(path));
        EXPECT_EQ(*digest, TKHash::sha256HashForData(data));
    }
}

TEST(FileHashTest, ReadsInChunksOf262144Bytes) {
    // An empty file leads to no update call, and a file of exactly one chunk is not followed by a
    // call of length 0. One byte more gives a second call of length 1.
    for (const auto& [size, expected] : std::vector<std::pair<qsizetype, std::vector<std::size_t>>>{
             {0, {}},
             {262144, {262144}},
             {262145, {262144, 1}},
         }) {
        SCOPED_TRACE(size);
        const QString path = writeFile(QStringLiteral("chunks-%1").arg(size), patternData(size));
        FileHashComputationContext sha = FileHash::sha256ComputationContext();
        std::vector<std::size_t> reads;
        // Only update is replaced in the copy, and it passes the bytes on to the update of sha.
        // The copy's finalize must therefore work on the same state as sha, or the digest would
        // not match Python's.
        FileHashComputationContext context = sha;
        context.update = [&](const unsigned char* bytes, std::size_t length) {
            reads.push_back(length);
            return sha.update(bytes, length);
        };
        EXPECT_EQ(FileHash::hashOfFileAtPathWithComputationContext(path, context), pythonSha256(path));
        EXPECT_EQ(reads, expected);
    }
}

TEST(FileHashTest, FailuresGiveTheirErrors) {
    fnd::Error error;
    EXPECT_FALSE(FileHash::sha256HashOfFileAtPath(
        fnd::Paths::join(fnd::Paths::temporaryDirectory(), QStringLiteral("missing")), &error));
    // In this domain the test expects code 1 when the file cannot be opened, 2 when reading fails
    // or the context is incomplete, and 3 when the path is null.
    EXPECT_EQ(error, fnd::Error(QStringLiteral("com.tovrin.filehasherrordomain"), 1));

    // A FIFO is not opened (and does not block).
    const QString fifo = fnd::Paths::join(fnd::Paths::temporaryDirectory(), QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a plain open
    // would hang the test.
    EXPECT_FALSE(FileHash::sha256HashOfFileAtPath(fifo, &error));
    EXPECT_EQ(error.code(), 1);

    // A folder opens but cannot be read.
    EXPECT_FALSE(FileHash::sha256HashOfFileAtPath(fnd::Paths::temporaryDirectory(), &error));
    EXPECT_EQ(error, fnd::Error(QStringLiteral("com.tovrin.filehasherrordomain"), 2));
    // Only the folder got as far as a read, so the missing file and the FIFO must not have added a
    // line.
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Failed to read from stream")).size(), 1u);

    // QString() is a null string, which stands here for the nil path named in the log line.
    EXPECT_FALSE(FileHash::sha256HashOfFileAtPath(QString(), &error));
    EXPECT_EQ(error, fnd::Error(QStringLiteral("com.tovrin.filehasherrordomain"), 3));
    const auto lines =
        testsupport::loggedLinesContaining(QStringLiteral("nil file path passed to sha256 hash routine"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].module, QStringLiteral("Vesquor"));

    // An incomplete context is refused rather than called.
    FileHashComputationContext incomplete = FileHash::sha256ComputationContext();
    incomplete.finalize = nullptr;
    EXPECT_FALSE(FileHash::hashOfFileAtPathWithComputationContext(writeFile(QStringLiteral("x"), "x"),
                                                                  incomplete, &error));
    EXPECT_EQ(error.code(), 2);
}

TEST(TKHashTest, FileUrlSchemeIsCheckedIgnoringCase) {
    const QString path = writeFile(QStringLiteral("abc"), "abc");
    // Replaces the first four characters, "file", and leaves the rest of the URL as it was.
    const auto upper =
        fnd::Url::fromString(QString(fileUrl(path).absoluteString()).replace(0, 4, QStringLiteral("FILE")));
    ASSERT_TRUE(upper);
    fnd::Error error(QStringLiteral("stale"), 5);
    EXPECT_EQ(TKHash::sha256HashForFileURL(*upper, &error), kAbcSha256);
    EXPECT_TRUE(error.domain().isEmpty());

    EXPECT_FALSE(
        TKHash::sha256HashForFileURL(*fnd::Url::fromString(QStringLiteral("https://example.com/a")), &error));
    // Code 1 exists in two domains. Here it is TKHash's own and means a wrong scheme; for the
    // missing file below it comes from FileHash and is handed on unchanged.
    EXPECT_EQ(error, fnd::Error(QStringLiteral("com.tovrin.mail.tkhasherror"), 1));
    const auto lines = testsupport::loggedLinesContaining(QStringLiteral("Only file scheme is supported"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);

    EXPECT_FALSE(TKHash::sha256HashForFileURL(fileUrl(path + QStringLiteral(".missing")), &error));
    EXPECT_EQ(error, fnd::Error(QStringLiteral("com.tovrin.filehasherrordomain"), 1));
}

TEST(TKHashTest, DataFormNeverFails) {
    fnd::Error error(QStringLiteral("stale"), 5);
    // The data form takes an error argument too, but it only resets it.
    EXPECT_EQ(TKHash::sha256HashForData({}, &error), kEmptySha256);
    EXPECT_EQ(error, fnd::Error());
}

// ---- The asynchronous form ------------------------------------------------------------------------

class RecordingDelegate : public TKHashDelegate {
public:
    void onSha256HashObtainedForFileUrlSha256HashObject(const fnd::Url& url, const QString& sha256,
                                                        const std::shared_ptr<TKHash>& hashObject) override {
        // Joined with the earlier value, so one call off the main thread leaves the flag false for
        // good.
        onMainThread = onMainThread && fnd::DispatchQueue::isMainThread();
        urls.push_back(url);
        digests.push_back(sha256);
        objects.push_back(hashObject);
    }
    void onSha256FailedForFileUrlErrorHashObject(const fnd::Url& url, const fnd::Error& error,
                                                 const std::shared_ptr<TKHash>& hashObject) override {
        onMainThread = onMainThread && fnd::DispatchQueue::isMainThread();
        urls.push_back(url);
        errors.push_back(error);
        objects.push_back(hashObject);
    }
    // Each call adds to either digests or errors, while urls and objects grow with both. After one
    // success and one failure there are two urls, but the failure is errors[0].
    int calls() const { return int(digests.size() + errors.size()); }

    bool onMainThread = true;
    std::vector<fnd::Url> urls;
    std::vector<QString> digests;
    std::vector<fnd::Error> errors;
    std::vector<std::shared_ptr<TKHash>> objects;
};

// Spins the main loop until everything posted to it so far has run.
void drainMainQueue() {
    bool done = false;
    // Blocks on the main queue run in order, so once this one has run, those posted before it have
    // run too. The flag is captured by reference and must outlive the block, which the wait below
    // ensures.
    fnd::DispatchQueue::main()->async([&done] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
}

TEST(TKHashTest, ReportsDigestsAndFailuresOnTheMainThread) {
    const QString path = writeFile(QStringLiteral("abc"), "abc");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto hash = TKHash::create(fileUrl(path), delegate);
    EXPECT_TRUE(
        hash->dispatchQueue()->label().startsWith(QStringLiteral("com.tovrin.mail.tkhash.dispatchqueue")));
    // The prefix has 36 characters and 36 more follow, the length of a UUID.
    EXPECT_EQ(hash->dispatchQueue()->label().size(), 36 + 36);

    hash->beginSha256Calculation();
    // The wait has to spin the main loop; blocking this thread would keep the report from being
    // delivered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->calls() == 1; }));
    ASSERT_EQ(delegate->digests.size(), 1u);
    EXPECT_EQ(delegate->digests[0], kAbcSha256);
    EXPECT_EQ(delegate->urls[0], fileUrl(path));
    EXPECT_EQ(delegate->objects[0], hash);

    // Each call hashes anew, and what the file holds now.
    ASSERT_TRUE(fnd::FileManager::removeItem(path).ok());
    hash->beginSha256Calculation();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->calls() == 2; }));
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0], fnd::Error(QStringLiteral("com.tovrin.filehasherrordomain"), 1));
    // Checked at the end so that it covers both the success and the failure callback.
    EXPECT_TRUE(delegate->onMainThread);
}

TEST(TKHashTest, NothingIsReportedForAReleasedObjectOrDelegate) {
    const QString path = writeFile(QStringLiteral("abc"), "abc");
    auto delegate = std::make_shared<RecordingDelegate>();

    // The object goes before its queue gets to the work.
    auto hash = TKHash::create(fileUrl(path), delegate);
    // The queue is held separately because the test still needs it after the object is released.
    fnd::DispatchQueuePtr queue = hash->dispatchQueue();
    fnd::DispatchSemaphore gate;
    // Blocks the queue, so the hashing queued next cannot start before the object has been
    // released. Without the gate the work might be done first and the test would prove nothing.
    queue->async([&gate] { gate.wait(); });
    hash->beginSha256Calculation();
    hash.reset();
    gate.signal();
    // Returns once the queue has finished its earlier blocks. Only then does draining the main
    // queue catch a report they may have posted; the other way round a late one could be missed.
    // It also keeps the gate alive until its block is done.
    queue->sync([] {});
    drainMainQueue();
    EXPECT_EQ(delegate->calls(), 0);

    // The delegate goes before the report.
    auto otherDelegate = std::make_shared<RecordingDelegate>();
    auto kept = TKHash::create(fileUrl(path), otherDelegate);
    std::weak_ptr<RecordingDelegate> weakDelegate = otherDelegate;
    otherDelegate.reset();
    kept->beginSha256Calculation();
    kept->dispatchQueue()->sync([] {});
    drainMainQueue();
    // An expired pointer shows that the TKHash, still alive here, holds no strong reference to its
    // delegate.
    EXPECT_TRUE(weakDelegate.expired());
}

} // namespace

} // namespace hashing_test
