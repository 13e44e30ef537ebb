// The desktop save panel: the suggested name is offered as one safe file name, and accepting it
// saves in the folder the panel opened in.
#include "platform/ui/FileSavePanel.h"

#include "TestSupport.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace file_save_panel_test {

using namespace ui;

// The suggestion carries a parent-folder prefix, a right-to-left override, a newline and a very
// long run of letters. The expected name turns the slash into an underscore, drops the two
// invisible characters and cuts the r's from 300 to 231, so 20 + 231 + 4 gives 255 characters with
// the closing .pdf kept.
TEST(FileSavePanel, AnOutsideSuggestedNameIsOfferedAsOneSafeFileName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto presenter = std::make_shared<ViewController>();
    const auto panel = FileSavePanel::desktop(folder.path());
    // The outer optional tells whether the callback has run and the inner one holds its answer, so
    // an empty answer is not mistaken for no answer yet.
    std::optional<std::optional<QString>> outcome;
    panel->chooseSavePath(*presenter, QStringLiteral("Save"),
                          u"../report.pdf\u202Etxt.exe\n"_qs + QString(300, u'r') + u".pdf"_qs,
                          [&](std::optional<QString> path) { outcome = path; });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QString::fromUtf16(kFileSavePanelObjectName) && w->isVisible())
                dialog = qobject_cast<QFileDialog*>(w);
        return dialog != nullptr;
    }));
    // This relies on Qt's own widget dialog, whose name field carries this object name; a native
    // dialog has no such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    const QString safe = u".._report.pdftxt.exe"_qs + QString(231, u'r') + u".pdf"_qs;
    EXPECT_EQ(name->text(), safe);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::optional<QString>(QDir(folder.path()).filePath(safe)));
}

} // namespace file_save_panel_test
