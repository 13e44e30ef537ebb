// The streaming zip reader on archives made by python3's zipfile, Info-ZIP's zip (a password) and
// libzip (AES): each limit stops what passes it and leaves no file behind, a wrong password is told
// apart from the right one for both encryption methods, and damaged input is an error.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "logging/ZipArchive.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace zip_reader_test {

using namespace Qt::StringLiterals;

namespace {

bool python(const QString& script, const QStringList& arguments) {
    const auto result =
        testsupport::runProgram(QStringList{u"/usr/bin/python3"_s, u"-c"_s, script} + arguments);
    return result && result->exitCode == 0;
}

// An archive of `count` entries of `size` bytes each (zeros, deflated).
QString zeros(const QTemporaryDir& dir, const QString& name, int count, qint64 size) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(python(u"import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                       "    for i in range(int(sys.argv[2])):\n"
                       "        z.writestr('e%d.bin' % i, b'\\0' * int(sys.argv[3]))\n"_s,
                       {path, QString::number(count), QString::number(size)}));
    return path;
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST(ZipReader, EachLimitStopsWhatPassesItAndLeavesNothing) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int count;
        qint64 size;
        std::function<void(ZipLimits&)> limit;
        qint64 code; // 0: extracts
    };
    const Case cases[] = {
        {"within the defaults", 2, 4096, [](ZipLimits&) {}, 0},
        {"an entry too large", 1, 64 * 1024, [](ZipLimits& l) { l.maxEntrySize = 32 * 1024; },
         ZipErrorEntrySizeLimit},
        {"too much in all", 3, 64 * 1024, [](ZipLimits& l) { l.maxTotalSize = 100 * 1024; },
         ZipErrorTotalSizeLimit},
        {"too many entries", 5, 10, [](ZipLimits& l) { l.maxEntryCount = 4; }, ZipErrorEntryCountLimit},
        {"a ratio past the limit", 1, 4 << 20, [](ZipLimits& l) { l.maxCompressionRatio = 50; },
         ZipErrorCompressionRatioLimit},
        {"no room left", 1, 4096, [](ZipLimits& l) { l.minFreeSpace = qint64(1) << 60; },
         ZipErrorNotEnoughFreeSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            zeros(dir, QString::fromLatin1(c.name).replace(u' ', u'_') + u".zip"_s, c.count, c.size);
        ZipLimits limits;
        c.limit(limits);
        auto opened = ZipReader::open(path, limits);
        if (c.code == ZipErrorEntryCountLimit) {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().code(), c.code);
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error().description().toStdString();
        QTemporaryDir out;
        qint64 failed = 0;
        for (const ZipEntry& entry : (*opened)->entries()) {
            const QString target = out.filePath(QString::fromUtf8(entry.rawName));
            const auto written = (*opened)->extractEntryToFile(entry, QString(), target);
            if (!written) {
                failed = written.error().code();
                EXPECT_FALSE(QFileInfo::exists(target));
                break;
            }
            EXPECT_EQ(QFileInfo(target).size(), c.size);
        }
        EXPECT_EQ(failed, c.code);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).filter(u".partial-"_s),
                  QStringList());
    }
}

TEST(ZipReader, WrongPasswordsAreToldApartForTheTraditionalMethodAndAes) {
    QTemporaryDir dir;
    const QByteArray secret = QByteArray("The figures behind the password.\n").repeated(20);
    QFile plain(dir.filePath(u"secret.txt"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(secret);
    plain.close();
    // The traditional method, by Info-ZIP.
    const QString traditional = dir.filePath(u"traditional.zip"_s);
    ASSERT_TRUE(testsupport::runProgram({u"/bin/sh"_s, u"-c"_s,
                                         u"cd \"$1\" && zip -q -P 'open sesame' traditional.zip secret.txt"_s,
                                         u"sh"_s, dir.path()}));
    // AES-256, by libzip.
    const QString aes = dir.filePath(u"aes.zip"_s);
    {
        int code = 0;
        zip_t* zip = zip_open(QFile::encodeName(aes).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        zip_source_t* source = zip_source_buffer(zip, secret.constData(), zip_uint64_t(secret.size()), 0);
        const zip_int64_t index = zip_file_add(zip, "secret.txt", source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_AES_256, "open sesame"), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    for (const QString& path : {traditional, aes}) {
        SCOPED_TRACE(path.toStdString());
        auto reader = ZipReader::open(path);
        ASSERT_TRUE(reader.ok());
        ASSERT_EQ((*reader)->entries().size(), 1u);
        const ZipEntry& entry = (*reader)->entries().front();
        EXPECT_TRUE(entry.encrypted);
        EXPECT_EQ((*reader)->dataForEntry(entry).error().code(), ZipErrorPasswordRequired);
        for (const QString& wrong : {u"open sesame!"_s, u"Open Sesame"_s, u"x"_s, u"sesame"_s}) {
            const auto refused = (*reader)->dataForEntry(entry, wrong);
            ASSERT_FALSE(refused.ok()) << wrong.toStdString();
            EXPECT_EQ(refused.error().code(), ZipErrorWrongPassword) << wrong.toStdString();
        }
        const QString target = dir.filePath(u"out.txt"_s);
        EXPECT_FALSE((*reader)->extractEntryToFile(entry, u"not it"_s, target).ok());
        EXPECT_FALSE(QFileInfo::exists(target));
        QString digest;
        ASSERT_TRUE((*reader)->extractEntryToFile(entry, u"open sesame"_s, target, &digest).ok());
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), secret);
        EXPECT_EQ(digest.toLatin1(), sha256(secret));
        QFile::remove(target);
    }
}

TEST(ZipReader, DamagedArchivesAreErrors) {
    QTemporaryDir dir;
    const QString good = zeros(dir, u"good.zip"_s, 1, 100000);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    struct Case {
        const char* name;
        QByteArray data;
    };
    QByteArray flipped = bytes;
    flipped[60] = char(flipped[60] ^ 0x5a); // inside the compressed data
    for (const Case& c :
         {Case{"not a zip", "PK\x03\x04 nothing more"}, Case{"cut short", bytes.left(bytes.size() / 2)},
          Case{"a flipped byte", flipped}, Case{"empty", QByteArray()}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"case.zip"_s);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.data);
        out.close();
        auto reader = ZipReader::open(path);
        if (!reader.ok()) {
            EXPECT_EQ(reader.error().domain(), kZipArchiveErrorDomain);
            continue;
        }
        for (const ZipEntry& entry : (*reader)->entries()) {
            const auto data = (*reader)->dataForEntry(entry);
            ASSERT_FALSE(data.ok());
            EXPECT_EQ(data.error().code(), ZipErrorDamaged);
        }
    }
}

} // namespace zip_reader_test
