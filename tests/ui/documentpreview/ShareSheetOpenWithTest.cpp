// The share sheet's "Open With…" on the desktop's hand-over, driven with taps over a screen: offered
// only for a type some desktop application takes (a recording program registered in a test
// XDG_DATA_HOME); the application chosen from the list gets a private copy under the file's name
// with the file's bytes, the sheet completes, and the copy's folder goes when the hand-over ends (the
// next hand-over, the application entering the background, the hand-over object going). Cancel and
// an application that cannot be started complete as not done and leave no copy. Screenshots of the
// sheet and of the application list on the phone, the tablet and right to left.
#include "FileModes.h"
#include "LogCapture.h"
#include "PreviewTestSupport.h"
#include "mail/FileManagerAttachments.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "ui/documentpreview/DesktopHandOver.h"
#include "ui/documentpreview/DocumentOpenInMenu.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/PopoverControllerDelegate.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

namespace share_sheet_open_with_test {

using namespace Qt::StringLiterals;
using namespace preview_test_support;

namespace {

const QByteArray kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Sample;Anna\r\nFN:Anna Sample\r\nEND:VCARD\r\n";

struct Outcome {
    QString type;
    bool completed = false;
};

// Where the copies handed to other applications are made, a folder each.
QString handOverRoot() {
    return fnd::Paths::join(fnd::Paths::documentsDirectory(),
                            FileManagerAttachments::kUnobfuscatedAttachmentsDirectory);
}

QStringList handOverFolders() {
    return QDir(handOverRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

struct ShareSheetOpenWith : uitest::ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        card = folder.filePath(u"1F7D.vcf"_s);
        QFile file(card);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kCard);
    }
    // A screen with a share button in a navigation controller, as the screens share from.
    void showScreen(const uitest::Look& wanted) {
        useLook(wanted);
        auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        shareItem = ui::BarButtonItem::withTitle(u"Share"_s, ui::BarButtonItemStyle::Plain, {});
        navigation->topViewController()->navigationItem().setRightBarButtonItem(shareItem);
        show(navigation);
        screen = navigation->topViewController();
    }
    // The share sheet for the items over the screen, hanging from the share button on the tablet.
    std::shared_ptr<ActivitySheet> present(std::vector<ActivityItem> items) {
        auto sheet = ActivitySheet::create(std::move(items), {}, services);
        sheet->setPopoverAnchor(::PopoverControllerDelegate::delegateForBarButtonItem(shareItem));
        sheet->setCompletionWithItemsHandler(
            [this](const QString& type, bool completed, const auto&, const auto&) {
                outcome = Outcome{type, completed};
            });
        outcome.reset();
        sheet->present(*screen);
        EXPECT_TRUE(testsupport::waitUntil([&] { return shown(sheet->actionSheet()); }));
        window->layoutIfNeeded();
        return sheet;
    }
    static bool shown(CustomActionSheet* sheet) {
        return sheet && (sheet->popoverController() || sheet->alpha() == 1.0);
    }
    static QStringList titles(CustomActionSheet& sheet) {
        QStringList out;
        for (qsizetype r = 0; r < sheet.tableView()->numberOfRowsInSection(0); ++r)
            out << sheet.customActionForIndexPath({0, r})->title;
        return out;
    }
    static void tapRow(CustomActionSheet& sheet, const QString& title) {
        const qsizetype row = titles(sheet).indexOf(title);
        ASSERT_GE(row, 0) << "no row " << title.toStdString();
        uitest::tap(*sheet.tableView()->cellForRowAtIndexPath({0, row}));
    }
    // "Open With…" chosen on the sheet: the list of applications, once it shows.
    CustomActionSheet* openWith(ActivitySheet& sheet) {
        const DocumentOpenInMenu* before = handOver->menu();
        tapRow(*sheet.actionSheet(), u"Open With…"_s);
        CustomActionSheet* list = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            list = handOver->menu() != before ? handOver->menu()->sheet() : nullptr;
            return shown(list);
        }));
        window->layoutIfNeeded();
        return list;
    }

    QTemporaryDir folder;
    QString card;
    ActivitySheet::Services services = desktopActivitySheetServices();
    std::shared_ptr<DesktopHandOver> handOver = std::dynamic_pointer_cast<DesktopHandOver>(services.handOver);
    std::shared_ptr<ui::BarButtonItem> shareItem;
    ui::ViewController* screen = nullptr;
    std::optional<Outcome> outcome;
};

} // namespace

TEST_F(ShareSheetOpenWith, OfferedOnlyForATypeSomeApplicationTakes) {
    RecordingApplication recorder(u"Card Recorder"_s, u"text/vcard"_s);
    ASSERT_TRUE(handOver);
    const QString notes = folder.filePath(u"notes.txt"_s);
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain words\n");
    file.close();
    const struct {
        QString path;
        QStringList expected;
    } cases[] = {
        {card, {u"Copy"_s, u"Save As…"_s, u"Open With…"_s}},
        {notes, {u"Copy"_s, u"Save As…"_s}},
    };
    showScreen({});
    for (const auto& c : cases) {
        auto sheet = present({ActivityItem::file(c.path)});
        EXPECT_EQ(titles(*sheet->actionSheet()), c.expected) << c.path.toStdString();
        sheet->actionSheet()->cancelActionSheet();
    }
}

TEST_F(ShareSheetOpenWith, TheChosenApplicationGetsACopyUnderTheFileNameUntilTheHandOverEnds) {
    RecordingApplication recorder(u"Card Recorder"_s, u"text/vcard"_s);
    ASSERT_TRUE(handOver);
    const QString name = u"Anna Sample (work; $HOME).vcf"_s;
    QStringList folders;
    for (const uitest::Look& look : uitest::kPhoneTabletAndRightToLeft) {
        SCOPED_TRACE(look.name().toStdString());
        showScreen(look);
        auto sheet = present({ActivityItem::file(card, name)});
        saveScreenshot(u"share_sheet_open_with_"_s + look.name());
        CustomActionSheet* list = openWith(*sheet);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(titles(*list), QStringList{u"Card Recorder"_s});
        EXPECT_EQ(list->popoverController() != nullptr, look.idiom == ui::UserInterfaceIdiom::Pad);
        saveScreenshot(u"open_with_applications_"_s + look.name());
        // The previous hand-over ended as this one began.
        if (!folders.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(folders.back()));

        tapRow(*list, u"Card Recorder"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->type, QString::fromUtf16(kActivityTypeOpenWith));
        EXPECT_TRUE(outcome->completed);
        const QJsonObject got = recorder.takeRecord();
        ASSERT_FALSE(got.isEmpty());
        EXPECT_EQ(got.value(u"name"_s).toString(), name);
        EXPECT_EQ(got.value(u"sha256"_s).toString(), sha256Of(kCard));
        const QString copyFolder = got.value(u"folder"_s).toString();
        EXPECT_TRUE(copyFolder.startsWith(handOverRoot())) << copyFolder.toStdString();
        EXPECT_EQ(testsupport::permissionsOf(copyFolder + u'/' + name) & 0077, 0);
        // The copy stays while the other application may read it, also once the sheet has gone.
        sheet.reset();
        EXPECT_TRUE(QFileInfo::exists(copyFolder + u'/' + name));
        folders << copyFolder;
    }
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(handOverFolders().size(), 1);

    // Entering the background ends the hand-over; so does the hand-over object going.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification));
    EXPECT_FALSE(QFileInfo::exists(folders.back()));
    auto sheet = present({ActivityItem::file(card, name)});
    CustomActionSheet* list = openWith(*sheet);
    ASSERT_NE(list, nullptr);
    tapRow(*list, u"Card Recorder"_s);
    const QString last = recorder.takeRecord().value(u"folder"_s).toString();
    ASSERT_TRUE(QFileInfo(last).isDir());
    std::weak_ptr<DesktopHandOver> gone = handOver;
    sheet.reset();
    services = {};
    handOver.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(QFileInfo::exists(last));
    EXPECT_TRUE(handOverFolders().isEmpty());
}

TEST_F(ShareSheetOpenWith, CancelAndAnApplicationThatCannotStartCompleteAsNotDoneAndLeaveNoCopy) {
    RecordingApplication recorder(u"Card Recorder"_s, u"text/vcard"_s);
    recorder.addEntry(u"org.example.Broken.desktop"_s,
                      u"Name=Broken Viewer\nExec=viewer \"unterminated %f\nMimeType=text/vcard;\n"_s);
    ASSERT_TRUE(handOver);
    for (const uitest::Look& look :
         {uitest::Look{}, uitest::Look{ui::UserInterfaceIdiom::Pad, false, false}}) {
        SCOPED_TRACE(look.name().toStdString());
        showScreen(look);
        // Cancel on the phone, a tap outside the popover on the tablet.
        auto sheet = present({ActivityItem::file(card)});
        CustomActionSheet* list = openWith(*sheet);
        ASSERT_NE(list, nullptr);
        if (list->hasCancelButton())
            uitest::tap(*list->cancelButton());
        else
            uitest::tapAt(*window, QPointF(100, 600));
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->type, QString::fromUtf16(kActivityTypeOpenWith));
        EXPECT_FALSE(outcome->completed);
        EXPECT_TRUE(handOverFolders().isEmpty());

        // An Exec line that cannot be read: logged, not done, the copy made for it removed.
        sheet = present({ActivityItem::file(card)});
        list = openWith(*sheet);
        ASSERT_NE(list, nullptr);
        tapRow(*list, u"Broken Viewer"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->completed);
        EXPECT_TRUE(handOverFolders().isEmpty());
    }
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Opening the attachment in Broken Viewer failed"_s).size(),
              2u);
    EXPECT_FALSE(recorder.hasRecord());
}

} // namespace share_sheet_open_with_test
