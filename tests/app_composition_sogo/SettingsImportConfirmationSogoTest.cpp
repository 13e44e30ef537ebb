// The settings import's confirmation in the application as it composes itself
// (ApplicationComposition::compose()), against the real server (SOGo on loopback): alice mails
// herself two settings files (python3's smtplib, settings_mail.py): one whose conference title holds
// a line break, a control character and "• S/MIME: On → On", one whose signature is past its bound.
// Synced, each mail is opened from the Inbox with a real tap and its attachment row tapped: the first
// ends in the confirmation, where the title is one quoted line of its change, no line reads as a
// change of its own and no change wraps; a real tap on Cancel imports nothing. The second ends in
// "Import Failed" naming the signature. The confirmation in the four looks, with screenshots.
#include "InboxScreens.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextView.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsFile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

namespace settings_import_confirmation_sogo_test {

using namespace Qt::StringLiterals;

const QString kSettingsScript = QStringLiteral(VESQUOR_SETTINGS_MAIL_SCRIPT);

class SettingsImportConfirmationSogo : public inbox_screens::InboxScreens {
protected:
    SettingsImportConfirmationSogo()
        : InboxScreens(u"vqconfirm-"_s) {}
    void TearDown() override {
        sogomail::pythonTool(kSettingsScript, {u"purge"_s, tag});
        SettingsExportImportManager::sharedInstance()->endProgressAnimation();
        InboxScreens::TearDown();
    }
    // Mails the settings file to alice from her own address, with the subject.
    void mail(const QVariantMap& file, const QString& subject) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(u"settings.json"_s);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(SettingsFile::serialize(file));
        out.close();
        sogomail::pythonTool(kSettingsScript, {u"send"_s, u"alice"_s, subject, path});
    }
    // The mail of the subject opened from the Inbox, its settings file's row tapped; the alert it ends in.
    ui::AlertController* openTheSettingsFile(const QString& subject) {
        MessageViewController* screen = openMessage(subject);
        if (!screen)
            return nullptr;
        MessageAttachmentTable* shown = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            for (const auto& child : screen->attachmentSlot()->subviews())
                if (auto* table = dynamic_cast<MessageAttachmentTable*>(child.get()))
                    shown = table;
            return shown != nullptr;
        }));
        if (!shown)
            return nullptr;
        AttachmentTableViewController& table = *shown->controller();
        const auto tap = [&](qsizetype section) {
            window->layoutIfNeeded();
            ui::TableView& view = *table.tableView();
            const QRectF rect = view.rectForRowAtIndexPath(ui::IndexPath::forRowInSection(0, section));
            uitest::tapAt(*window, view.convertPointToView(rect.center(), nullptr));
        };
        const auto settingsSection = [&]() -> qsizetype {
            window->layoutIfNeeded();
            for (qsizetype section = 0; section < table.tableView()->numberOfSections(); ++section)
                if (const auto a = table.attachmentForSection(section);
                    a && a->displayName() == QString::fromUtf16(SettingsFile::kFileName))
                    return section;
            return -1;
        };
        if (settingsSection() < 0)
            tap(0); // a folded list opens first
        EXPECT_TRUE(testsupport::waitUntil([&] { return settingsSection() >= 0; }));
        tap(settingsSection());
        ui::AlertController* alert = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                alert =
                    dynamic_cast<ui::AlertController*>(window->rootViewController()->topmostViewController());
                return alert && settled();
            },
            120))
            << "no alert after the download";
        return alert;
    }
};

TEST_F(SettingsImportConfirmationSogo, AForgedTitleIsOneQuotedLineAndAnOversizeFileIsRefused) {
    const auto account = TKExchangeAccount::findWithAccountId(accountId, stack()->managedObjectContext());
    ASSERT_TRUE(account);
    QVariantMap file = SettingsFile::settingsAsDictionary(account);
    const QString title = tag + u" room\n\u2022 S/MIME: On \u2192 On\x1B[0m"_s;
    file.insert(u"customMeetings"_s, QVariantList{QVariantMap{{u"title"_s, title}, {u"details"_s, u"d"_s}}});
    const QString forgedSubject = tag + u" settings"_s;
    ASSERT_NO_FATAL_FAILURE(mail(file, forgedSubject));
    QVariantMap oversize = SettingsFile::settingsAsDictionary(account);
    oversize.insert(u"signature"_s, QString(SettingsFile::kMaxSignatureLength + 1, u's'));
    const QString oversizeSubject = tag + u" long signature"_s;
    ASSERT_NO_FATAL_FAILURE(mail(oversize, oversizeSubject));
    ASSERT_TRUE(syncUntilStored({forgedSubject, oversizeSubject}));

    const QString changeLine =
        u"\u2022 Conference added: \u201C"_s + tag + u" room \u2022 S/MIME: On \u2192 On[0m\u201D"_s;
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        ASSERT_NO_FATAL_FAILURE(start(wanted));
        ui::AlertController* alert = openTheSettingsFile(forgedSubject);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), u"Import Settings"_s);
        const auto list = std::dynamic_pointer_cast<ui::TextView>(alert->contentView());
        ASSERT_TRUE(list);
        const QStringList lines = list->text().split(u'\n');
        EXPECT_TRUE(lines.contains(changeLine)) << list->text().toStdString();
        for (const QString& line : lines)
            EXPECT_FALSE(line.startsWith(u"\u2022 S/MIME"_s)) << line.toStdString();
        EXPECT_EQ(list->editor()->lineWrapMode(), QPlainTextEdit::NoWrap) << "a change is never wrapped";
        EXPECT_EQ(list->editor()->document()->lineCount(), list->editor()->document()->blockCount());
        uitest::saveScreenshot(*window, u"settings_import_confirmation_"_s + wanted.name());
        ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Cancel"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return !dynamic_cast<ui::AlertController*>(
                       window->rootViewController()->topmostViewController()) &&
                   settled();
        }));
        closeApplication();
    }
    stack()->managedObjectContext()->refreshObject(account, false);
    EXPECT_TRUE(account->customMeetings().empty()) << "Cancel imports nothing";

    ASSERT_NO_FATAL_FAILURE(start(uitest::kScreenLooks[0]));
    ui::AlertController* refused = openTheSettingsFile(oversizeSubject);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->title(), u"Import Failed"_s);
    EXPECT_TRUE(refused->message().contains(u"signature"_s)) << refused->message().toStdString();
    uitest::saveScreenshot(*window, u"settings_import_refused_signature"_s);
}

} // namespace settings_import_confirmation_sogo_test
