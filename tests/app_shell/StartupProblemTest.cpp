// The window of a start that cannot go on: a data folder with no space left (a full disk, a quota,
// a file size limit) or otherwise unusable is named with what to do, in an alert over the launch
// image, in every look; its Quit, tapped as a person taps it, is the only way on.
#include "app/shell/StartupProblem.h"

#include "ScreenHarness.h"
#include "platform/ui/ImageView.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace startup_problem_test {

using namespace Qt::StringLiterals;

TEST(StartupProblem, TheWindowSaysWhyAndQuitEndsIt) {
    const QString folder = u"/home/ann/.local/share/Vesquor"_s;
    const QString noSpace = u"There is no space left to save Vesquor's data in "_s + folder +
                            u". Free some space on that disk and start Vesquor again."_s;
    const struct {
        int errnoValue;
        QString message;
    } cases[] = {
        {ENOSPC, noSpace},
        {EDQUOT, noSpace},
        {EFBIG, noSpace},
        {EACCES, u"Vesquor cannot use its data folder "_s + folder +
                     u": Permission denied. Choose a folder it may write to (VESQUOR_DATA_ROOT or "
                     u"XDG_DATA_HOME) and start Vesquor again."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        const fnd::Error error = fnd::Error::fromErrno(c.errnoValue, folder);
        EXPECT_EQ(StartupProblem::isNoSpaceError(error), c.message == noSpace);
        EXPECT_EQ(StartupProblem::messageForUnusableDataRoot(folder, error), c.message);
        // Standard error's line says the application cannot start and why, without naming it twice
        // in a row ("Vesquor cannot start: Vesquor cannot use ...").
        const QString line = StartupProblem::lineForStandardError(folder, error);
        EXPECT_TRUE(line.startsWith(u"Vesquor cannot start: "_s)) << line.toStdString();
        EXPECT_FALSE(line.startsWith(u"Vesquor cannot start: Vesquor"_s)) << line.toStdString();
        EXPECT_TRUE(line.contains(folder));
        if (c.message != noSpace)
            EXPECT_EQ(QString(line).remove(folder).count(u"Vesquor"_s), 1) << line.toStdString();
    }
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        const uitest::LookSetUp lookSetUp(look);
        int quits = 0;
        auto shown = StartupProblem::showUnusableDataRoot(folder, fnd::Error::fromErrno(ENOSPC, folder),
                                                          [&] { ++quits; });
        ASSERT_TRUE(shown.window && shown.window->isKeyWindow());
        shown.window->layoutIfNeeded();
        QString why;
        EXPECT_TRUE(uitest::findVisible(*shown.window, u"Vesquor Cannot Start"_s, &why)) << why.toStdString();
        EXPECT_TRUE(uitest::findVisible(*shown.window, noSpace, &why)) << why.toStdString();
        // The launch image behind it is real artwork.
        auto* background = dynamic_cast<ui::ImageView*>(shown.window->rootViewController()->view());
        ASSERT_NE(background, nullptr);
        EXPECT_FALSE(background->image().isNull());
        uitest::saveScreenshot(*shown.window, u"startup-problem-no-space-"_s + look.name());
        EXPECT_EQ(quits, 0);
        ASSERT_TRUE(uitest::activate(*shown.window, u"Quit"_s));
        EXPECT_TRUE(testsupport::waitUntil([&] { return quits == 1; }, 10));
        shown = {};
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace startup_problem_test
