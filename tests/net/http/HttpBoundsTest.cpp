// HQHTTPRequest against hostile loopback peers (the python3 peer plays them; nginx serves the plain
// files): replies past their size or inflation bound, a declared length past it, a server that
// trickles one byte at a time past the duration bound, and downloads to a file that cannot be
// written (a full disk, a file size limit) or that must be private to its owner.
#include "HttpTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <csignal>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>

namespace http_bounds_test {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

fnd::Url nginxFile(const QString& path) {
    return makeUrl(u"http://127.0.0.1:%1%2"_s.arg(peers::nginx().http).arg(path));
}

// A file nginx serves, removed again at the end.
struct ServedFile {
    explicit ServedFile(const QByteArray& content) {
        peers::nginx();
        name = u"bounds-%1-%2.txt"_s.arg(QCoreApplication::applicationPid()).arg(content.size());
        path = peers::stateDirectory() + u"/www/"_s + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    ~ServedFile() { QFile::remove(path); }
    QString name;
    QString path;
};

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777)
                                                                   : -1;
}

} // namespace

// Size and inflation ---------------------------------------------------------------------------------

// 256 KiB of gzip that inflate to 256 MiB: wherever the body goes it stops at the 4 MiB bound with
// the error that names the bound and what it was for, and nothing of it stays behind.
TEST_F(HttpTest, InflatedReplyStopsAtItsSizeBoundWhereverItGoes) {
    enum class Destination { InflatedInMemory, CompressedInMemory, PassedOn, File };
    const std::pair<const char*, Destination> cases[] = {
        {"inflated as it arrives", Destination::InflatedInMemory},
        {"kept compressed until asked", Destination::CompressedInMemory},
        {"passed on chunk by chunk", Destination::PassedOn},
        {"to a file", Destination::File},
    };
    for (const auto& [name, where] : cases) {
        SCOPED_TRACE(name);
        const Destination destination = where;
        QTemporaryDir folder;
        const QString target = folder.filePath(u"download"_s);
        const QString partial = folder.filePath(u"partial"_s);
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/bomb?mib=256"_s));
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.maximumResponseBytes = 4 * kMiB;
            settings.limitSubject = u"Provision"_s;
            settings.shouldWaitToInflateCompressedResponses = destination == Destination::CompressedInMemory;
            if (destination == Destination::File) {
                settings.downloadDestinationPath = target;
                settings.temporaryFileDownloadPath = partial;
            }
        });
        auto passedOn = std::make_shared<std::atomic<qint64>>(0);
        if (destination == Destination::PassedOn)
            request->setDataReceivedBlock([passedOn](const QByteArray& chunk) { *passedOn += chunk.size(); });
        const auto outcome = runAsync(request, 60);
        EXPECT_EQ(outcome->completions, 0);
        EXPECT_EQ(outcome->failures, 1);
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), HQResponseTooLargeErrorType);
        EXPECT_EQ(request->error()->localizedDescription(),
                  u"The server's reply is larger than the limit of 4 MB for Provision."_s);
        EXPECT_TRUE(request->responseData().value_or(QByteArray()).isEmpty());
        EXPECT_LE(passedOn->load(), 4 * kMiB);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(partial));
    }
}

// The inflation bound holds a compressed body past 1 MiB to a ratio of its wire size; ordinary
// compressed text is far below it.
TEST_F(HttpTest, InflationRatioBoundRefusesABombAndTakesText) {
    auto bomb = HQHTTPRequest::requestWithURL(httpUrl(u"/bomb?mib=64"_s));
    bomb->changeSettings([](HQHTTPRequestSettings& settings) { settings.maximumInflationRatio = 50; });
    EXPECT_EQ(runAsync(bomb, 60)->failures, 1);
    ASSERT_TRUE(bomb->error());
    EXPECT_EQ(bomb->error()->code(), HQResponseTooLargeErrorType);
    EXPECT_EQ(bomb->error()->localizedDescription(),
              u"The server's reply inflates to more than 50 times its size on the wire for this request."_s);

    // nginx gzips text: 4 MB of numbered lines.
    QByteArray lines;
    for (int i = 0; lines.size() < 4000000; ++i)
        lines += QByteArray("line ") + QByteArray::number(i) + " of a text that compresses as text does\n";
    const ServedFile served(lines);
    auto text = HQHTTPRequest::requestWithURL(nginxFile(u"/"_s + served.name));
    text->changeSettings([](HQHTTPRequestSettings& settings) {
        settings.maximumInflationRatio = 50;
        settings.maximumResponseBytes = 8 * kMiB;
    });
    EXPECT_EQ(runAsync(text)->completions, 1);
    EXPECT_TRUE(text->isResponseCompressed());
    EXPECT_EQ(text->responseData().value_or(QByteArray()), lines);
}

// Bodies that are not compressed are held on the wire: a declared length past the bound is refused
// before the body, a body past it when it passes; one exactly at the bound is taken.
TEST_F(HttpTest, WireBytesAreHeldToTheSizeBound) {
    const ServedFile served(QByteArray(400000, 'b'));
    struct Case {
        const char* name;
        fnd::Url url;
        qint64 bound;
        bool taken;
    };
    const Case cases[] = {
        {"declared ten gigabytes", httpUrl(u"/declared?length=10000000000"_s), kMiB, false},
        {"plain body past the bound", nginxFile(u"/"_s + served.name), 100000, false},
        {"plain body at the bound", nginxFile(u"/"_s + served.name), 400000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = HQHTTPRequest::requestWithURL(c.url);
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.allowCompressedResponse = false;
            settings.maximumResponseBytes = c.bound;
        });
        const auto outcome = runAsync(request, 30);
        EXPECT_EQ(outcome->completions, c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(request->responseData().value_or(QByteArray()).size(), 400000);
            continue;
        }
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), HQResponseTooLargeErrorType);
    }
}

// Duration ------------------------------------------------------------------------------------------

// One byte every half second keeps the idle time-out (15 s) from ever passing; the duration bound
// (2 s) ends the exchange, asynchronous or synchronous, with a time-out that says so.
TEST_F(HttpTest, TricklingServerIsEndedByTheDurationBound) {
    const QString expected = u"The server took longer than the limit of 2 seconds for this request."_s;
    const auto trickled = [] {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/trickle?bytes=60&interval=0.5"_s));
        request->changeSettings([](HQHTTPRequestSettings& settings) {
            settings.timeOutSeconds = 15;
            settings.maximumDurationSeconds = 2;
        });
        return request;
    };
    auto asynchronous = trickled();
    auto outcome = watch(asynchronous);
    asynchronous->startAsynchronous();
    // Well above the bound, well below the 30 s the body takes.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return outcome->total() > 0 && asynchronous->isFinished(); }, 20));
    EXPECT_EQ(outcome->failures, 1);
    ASSERT_TRUE(asynchronous->error());
    EXPECT_EQ(asynchronous->error()->code(), HQRequestTimedOutErrorType);
    EXPECT_EQ(asynchronous->error()->localizedDescription(), expected);

    auto synchronous = trickled();
    auto running = std::async(std::launch::async, [synchronous] { synchronous->startSynchronous(); });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20));
    ASSERT_TRUE(synchronous->error());
    EXPECT_EQ(synchronous->error()->code(), HQRequestTimedOutErrorType);
    EXPECT_EQ(synchronous->error()->localizedDescription(), expected);
}

// Downloads to a file -------------------------------------------------------------------------------

// A saved download is readable by its owner only, whether the destination was new or replaced.
TEST_F(HttpTest, SavedDownloadIsPrivateToItsOwner) {
    QTemporaryDir folder;
    const QString destination = folder.filePath(u"saved.bin"_s);
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a 0644 file" : "new file");
        if (replacing) {
            QFile old(destination);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            ASSERT_TRUE(QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ReadGroup |
                                                               QFileDevice::ReadOther));
        }
        auto request = HQHTTPRequest::requestWithURL(nginxFile(u"/random.bin"_s));
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.allowCompressedResponse = false;
            settings.downloadDestinationPath = destination;
        });
        ASSERT_EQ(runAsync(request)->completions, 1);
        EXPECT_EQ(QFileInfo(destination).size(), 400000);
        EXPECT_EQ(modeOf(destination), 0600);
    }
}

// A disk that takes no byte (/dev/full as the temporary file): the download fails saying the disk
// is full, and no file appears at the destination. The device itself is left alone.
TEST_F(HttpTest, DownloadOntoAFullDiskFailsAndSaysSo) {
    ASSERT_TRUE(QFileInfo::exists(u"/dev/full"_s));
    QTemporaryDir folder;
    const QString destination = folder.filePath(u"saved.bin"_s);
    auto request = HQHTTPRequest::requestWithURL(nginxFile(u"/random.bin"_s));
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.allowCompressedResponse = false;
        settings.downloadDestinationPath = destination;
        settings.temporaryFileDownloadPath = u"/dev/full"_s;
    });
    const auto outcome = runAsync(request);
    EXPECT_EQ(outcome->completions, 0);
    EXPECT_EQ(outcome->failures, 1);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), HQFileManagementError);
    EXPECT_EQ(request->error()->localizedDescription(),
              u"The disk is full: the download could not be saved."_s);
    const auto underlying = request->error()->underlyingError();
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->code(), ENOSPC);
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_TRUE(QFileInfo::exists(u"/dev/full"_s));
}

// A write refused part-way (a file size limit of 1 MiB on this process, 8 MiB to save): the
// download fails with the write's error and neither the partial file nor the destination is left.
TEST_F(HttpTest, DownloadWhoseWriteFailsLeavesNoPartialFile) {
    const ServedFile served(QByteArray(8 * kMiB, 'b'));
    QTemporaryDir folder;
    const QString destination = folder.filePath(u"saved.bin"_s);
    const QString partial = folder.filePath(u"partial.bin"_s);
    struct FileSizeLimit {
        rlimit before{};
        void (*handler)(int) = SIG_DFL;
        FileSizeLimit() {
            ::getrlimit(RLIMIT_FSIZE, &before);
            // A write past the limit fails with EFBIG instead of ending the process.
            handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = before;
            limit.rlim_cur = static_cast<rlim_t>(kMiB);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~FileSizeLimit() {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, handler);
        }
    };
    auto request = HQHTTPRequest::requestWithURL(nginxFile(u"/"_s + served.name));
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.allowCompressedResponse = false;
        settings.downloadDestinationPath = destination;
        settings.temporaryFileDownloadPath = partial;
    });
    std::shared_ptr<Outcome> outcome;
    {
        const FileSizeLimit limit;
        outcome = runAsync(request, 60);
    }
    EXPECT_EQ(outcome->completions, 0);
    EXPECT_EQ(outcome->failures, 1);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), HQFileManagementError);
    const auto underlying = request->error()->underlyingError();
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->code(), EFBIG);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(destination));
}

} // namespace http_bounds_test
