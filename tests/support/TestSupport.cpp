/*
 * Stretches wait limits by the machine's load and locates the folders that tests work with.
 */
#include "TestSupport.h"

#include <QtCore/QDir>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace testsupport {

double loadScaledTimeout(double seconds) {
    double load[1] = {0};
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    // With load 12 on 4 cores, 5 seconds become 15; load 2 keeps 5.
    if (getloadavg(load, 1) == 1)
        return seconds * std::max(1.0, load[0] / static_cast<double>(cores));
    return seconds;
}

QString dataRoot() {
    return qEnvironmentVariable("VESQUOR_DATA_ROOT");
}

QString testDataPath(const QString& relative) {
    return QDir(QStringLiteral(VESQUOR_TEST_DATA_DIR)).filePath(relative);
}

} // namespace testsupport
