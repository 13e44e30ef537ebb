// The application binary as a user starts it.
#include "PeerProcess.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

namespace application_test {

using namespace Qt::StringLiterals;

std::optional<testsupport::ProgramResult> runApplication(const QString& dataRoot) {
    return testsupport::runProgram({QStringLiteral(VESQUOR_APPLICATION_PATH)}, 60,
                                   {u"VESQUOR_DATA_ROOT="_s + dataRoot, u"QT_QPA_PLATFORM=offscreen"_s});
}

TEST(Application, StartsAndEndsCleanlyWithAUsableDataFolder) {
    const QString root = QDir(testsupport::dataRoot()).filePath(u"app"_s);
    const auto run = runApplication(root);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 0) << run->errors.toStdString();
    EXPECT_TRUE(QDir(root).exists(u"Documents"_s));
}

// Nowhere to keep its files (its log included): it says so, naming the folder and the reason, and
// ends with a failure before doing anything else.
TEST(Application, RefusesADataFolderItCannotUse) {
    const QString file = QDir(testsupport::dataRoot()).filePath(u"a-file"_s);
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    struct Case {
        QString root;
        QString reason;
    };
    const Case cases[] = {
        {file, u"Not a directory"_s},
        {file + u"/below"_s, u"Not a directory"_s},
        {u"/dev/null"_s, u"Not a directory"_s},
        // A folder not even root may write into.
        {u"/sys"_s, u"ermission denied"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        const auto run = runApplication(c.root);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exitCode, 73);
        const QString errors = QString::fromLocal8Bit(run->errors);
        EXPECT_TRUE(errors.contains(u"cannot start"_s) && errors.contains(c.root)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.reason) || errors.contains(u"Read-only"_s)) << errors.toStdString();
        EXPECT_TRUE(run->output.isEmpty()) << run->output.toStdString();
    }
}

} // namespace application_test
