#include "TestSupport.h"

#include <QtCore/QDir>

namespace testsupport {

QString dataRoot() {
    return qEnvironmentVariable("VESQUOR_DATA_ROOT");
}

QString testDataPath(const QString& relative) {
    return QDir(QStringLiteral(VESQUOR_TEST_DATA_DIR)).filePath(relative);
}

} // namespace testsupport
