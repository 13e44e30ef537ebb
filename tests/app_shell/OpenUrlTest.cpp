// URLs handed to the delegate: each scheme's workflow against the store, the shell's services and
// real files and pasteboards; quick actions and the activation screen's resources.
#include "ShellFixture.h"
#include "app/openurl/PasteboardMessage.h"
#include "app/shell/AppDelegate.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Codec.h"
#include "store/ActiveSyncPolicies.h"
#include "telemetry/notes/Pasteboard.h"
#include "telemetry/notes/TNNotesSharingPackage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <sys/stat.h>

namespace open_url_test {

using namespace Qt::StringLiterals;

class OpenUrl : public shell_fixture::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        delegate_ = std::make_shared<AppDelegate>(shell_);
    }
    void TearDown() override {
        for (const QString& name : pasteboards_)
            QDir(QDir(Pasteboard::namedPasteboardsRoot()).filePath(name)).removeRecursively();
        delegate_.reset();
        ShellFixture::TearDown();
    }
    bool open(const QString& text) {
        const auto url = text.startsWith(u'/') ? fnd::Url::fromFilePath(text) : *fnd::Url::fromString(text);
        return delegate_->openURL(url, u"com.example.sibling"_s);
    }
    QString pasteboardWith(const QString& type, const QByteArray& data) {
        const QString name = u"open-url-"_s + fnd::createUuidString();
        EXPECT_TRUE(Pasteboard::pasteboardWithName(name)->setData(data, type));
        pasteboards_ << name;
        return name;
    }
    // Once the workflows of the files handed over have ended (their copies run on a worker).
    bool handedOver() {
        return testsupport::waitUntil([&] { return delegate_->openUrlHandlers().empty(); });
    }
    qint64 count(const QString& entity) {
        auto counted =
            stack_->managedObjectContext()->countForFetchRequest(store::FetchRequest::withEntityName(entity));
        return counted ? *counted : -1;
    }
    std::shared_ptr<AppDelegate> delegate_;
    QStringList pasteboards_;
    QTemporaryDir files_;
};

// A mail link opens the compose screen on the new message with its return URL both ways; the
// handler is let go at once.
TEST_F(OpenUrl, AMailLinkOpensCompose) {
    makeAccount();
    EXPECT_TRUE(open(u"tvnmail:ann@example.org?subject=Hi&returnurl=app%3A%2F%2Fback"_s));
    ASSERT_EQ(compose_.size(), 1u);
    EXPECT_EQ(compose_[0].message->subject(), u"Hi"_s);
    EXPECT_EQ(compose_[0].message->toRecipients().size(), 1u);
    EXPECT_EQ(compose_[0].sendReturnUrl->absoluteString(), u"app://back"_s);
    EXPECT_EQ(compose_[0].cancelReturnUrl->absoluteString(), u"app://back"_s);
    EXPECT_TRUE(delegate_->openUrlHandlers().empty());

    // The file-sharing answer goes to the waiting request; nothing opens.
    int answers = 0;
    shell_->invokeOmbrelDelegateForUrl = [&](const fnd::Url&) { return ++answers > 0; };
    EXPECT_TRUE(open(u"tvnmail://attachFiles?x=1"_s));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(compose_.size(), 1u);
    EXPECT_TRUE(delegate_->openUrlHandlers().empty());
}

TEST_F(OpenUrl, WithoutAnAccountOrForTheStoreSchemeNothingOpens) {
    EXPECT_TRUE(open(u"tvnmail:?subject=x"_s));
    EXPECT_EQ(alerts_,
              QStringList{u"Teku Mail|Please configure your email account before using Teku Mail"_s});
    makeAccount();
    EXPECT_TRUE(open(u"tvnmailappstore://open"_s));
    EXPECT_TRUE(open(u"https://example.org/"_s));
    EXPECT_TRUE(compose_.empty());
    EXPECT_EQ(alerts_.size(), 1);
    EXPECT_TRUE(delegate_->openUrlHandlers().empty());
}

// Files: a regular file is copied (the sender's file stays), the picker's answer decides; links,
// folders and missing files are refused with the alert; a cancelled pick deletes the copy and its row.
TEST_F(OpenUrl, FilesAreCopiedAndACancelledPickLeavesNothing) {
    makeAccount();
    const QString source = files_.filePath(u"report.txt"_s);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("quarterly numbers");
    file.close();
    const QString link = files_.filePath(u"link.txt"_s);
    ASSERT_TRUE(QFile::link(source, link));

    enum class Answer { New, Existing, Cancel };
    Answer answer = Answer::New;
    std::shared_ptr<FileAttachment> offered;
    shell_->presentSelectMessage = [&](const QString&, const std::shared_ptr<FileAttachment>& attachment,
                                       ShellServices::MessagePickerCallbacks callbacks) {
        offered = attachment;
        if (answer == Answer::New)
            callbacks.newMessage();
        else if (answer == Answer::Existing)
            callbacks.existingMessage(
                MessageItem::insertInManagedObjectContext(stack_->managedObjectContext()));
        else
            callbacks.cancelled();
    };

    open(source);
    ASSERT_TRUE(handedOver()) << "the copy is made on a worker";
    ASSERT_EQ(compose_.size(), 1u);
    EXPECT_FALSE(compose_[0].replyAll);
    EXPECT_EQ(compose_[0].message->subject(), u"Emailing: report.txt"_s);
    ASSERT_EQ(compose_[0].message->fileAttachments().size(), 1u);
    QFile copy(compose_[0].message->fileAttachments().front()->absoluteFilePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("quarterly numbers"));
    EXPECT_NE(copy.fileName(), source);
    EXPECT_TRUE(QFile::exists(source));

    answer = Answer::Existing;
    open(source);
    ASSERT_TRUE(handedOver());
    ASSERT_EQ(compose_.size(), 2u);
    EXPECT_TRUE(compose_[1].replyAll);
    EXPECT_EQ(compose_[1].additional.size(), 1u);

    answer = Answer::Cancel;
    ASSERT_TRUE(stack_->managedObjectContext()->save().ok());
    const qint64 before = count(u"FileAttachment"_s);
    open(source);
    ASSERT_TRUE(handedOver());
    ASSERT_TRUE(offered);
    const QString cancelledCopy = offered->absoluteFilePath();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(cancelledCopy); }));
    ASSERT_TRUE(stack_->managedObjectContext()->save().ok());
    EXPECT_EQ(count(u"FileAttachment"_s), before);
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_EQ(compose_.size(), 2u);

    for (const QString& refused : {link, files_.path(), files_.filePath(u"missing.txt"_s)}) {
        SCOPED_TRACE(refused.toStdString());
        alerts_.clear();
        open(refused);
        EXPECT_EQ(alerts_, QStringList{u"Unable to attach file.|"_s});
    }
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_EQ(compose_.size(), 2u);
    EXPECT_TRUE(delegate_->openUrlHandlers().empty());
}

// Files are judged by the descriptor their path opens as, each refusal with its reason in the alert
// and nothing left in the attachments folder: the application's own environment (/proc/self/environ,
// a regular file of no size to fstat), the same through a folder link into /proc, a file of sysfs,
// a device and a pipe (which never blocks the open), a sparse file of 4 GiB past the default bound
// (nothing of it read), and a file one byte past the account's provisioned MaxAttachmentSize; a file
// at that bound is taken. The environment was attached to a new mail, and 4 GiB copied on the main
// thread.
TEST_F(OpenUrl, FilesAreJudgedByTheirDescriptorAndRefusedWithTheirReason) {
    const auto account = makeAccount();
    shell_->presentSelectMessage = [](const QString&, const std::shared_ptr<FileAttachment>&,
                                      ShellServices::MessagePickerCallbacks callbacks) {
        callbacks.newMessage();
    };
    const auto write = [&](const QString& name, qint64 size) {
        const QString path = files_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size)); // sparse: no block of it written
        return path;
    };
    const QString procLink = files_.filePath(u"self"_s);
    ASSERT_TRUE(QFile::link(u"/proc/self"_s, procLink));
    const QString pipe = files_.filePath(u"pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString sparse = write(u"sparse.bin"_s, 4LL * 1024 * 1024 * 1024);
    const QString attachments = FileManagerAttachments::absolutePathForRelativePath(
        FileManagerAttachments::kMailAttachmentsDirectory);
    const auto stored = [&] { return QDir(attachments).entryList(QDir::Files).size(); };
    const qsizetype before = stored();

    const QString system = u"belongs to the system, not to a disk: it cannot be attached."_s;
    const struct {
        QString path;
        QString reason;
    } refused[] = {
        {u"/proc/self/environ"_s, u"\u201Cenviron\u201D "_s + system},
        {procLink + u"/environ"_s, u"\u201Cenviron\u201D "_s + system},
        {u"/sys/kernel/uevent_seqnum"_s, u"\u201Cuevent_seqnum\u201D "_s + system},
        {u"/dev/null"_s, QString()},
        {pipe, QString()},
        {sparse, u"\u201Csparse.bin\u201D is larger than the 100 MB an attachment may have."_s},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        alerts_.clear();
        open(c.path);
        ASSERT_TRUE(handedOver());
        EXPECT_EQ(alerts_, QStringList{u"Unable to attach file.|"_s + c.reason});
        EXPECT_EQ(stored(), before);
    }
    EXPECT_TRUE(compose_.empty());

    // The provisioned bound: one byte past it refused, a file at it taken.
    auto policies = ActiveSyncPolicies::insertInManagedObjectContext(stack_->managedObjectContext());
    policies->setMaxAttachmentSize(1000);
    account->setActiveSyncPolicies(policies);
    ASSERT_TRUE(stack_->managedObjectContext()->save().ok());
    alerts_.clear();
    open(write(u"past.txt"_s, 1001));
    ASSERT_TRUE(handedOver());
    EXPECT_EQ(alerts_, QStringList{u"Unable to attach file.|\u201Cpast.txt\u201D is larger than the 1 KB an "
                                   u"attachment may have."_s});
    EXPECT_EQ(stored(), before);
    open(write(u"at.txt"_s, 1000));
    ASSERT_TRUE(handedOver());
    ASSERT_EQ(compose_.size(), 1u);
    ASSERT_EQ(compose_[0].message->fileAttachments().size(), 1u);
    EXPECT_EQ(QFileInfo(compose_[0].message->fileAttachments().front()->absoluteFilePath()).size(), 1000);
    EXPECT_EQ(stored(), before + 1);
}

// Pasteboard messages: compose with the item's return URLs; "exportsettings" goes to the settings
// export; a URL without a pasteboard name ends at once.
TEST_F(OpenUrl, PasteboardMessagesOpenComposeOrTheSettingsExport) {
    makeAccount();
    TekuMailPasteboardMessageItem item;
    item.subject = u"From a sibling"_s;
    item.sendReturnUrl = fnd::Url::fromString(u"sibling://sent"_s);
    item.cancelReturnUrl = fnd::Url::fromString(u"sibling://cancel"_s);
    const QString type = QString::fromUtf16(TekuMailPasteboardMessageItem::kPasteboardType);
    open(u"tvnmailex://?pasteboardname="_s + pasteboardWith(type, *item.archivedData()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->openUrlHandlers().empty(); }, 30));
    ASSERT_EQ(compose_.size(), 1u);
    EXPECT_EQ(compose_[0].message->subject(), u"From a sibling"_s);
    EXPECT_EQ(compose_[0].sendReturnUrl->absoluteString(), u"sibling://sent"_s);
    EXPECT_EQ(compose_[0].cancelReturnUrl->absoluteString(), u"sibling://cancel"_s);

    std::optional<fnd::Url> exported;
    shell_->exportSettingsUsingPopulatedMessageItem =
        [&](const std::shared_ptr<MessageItem>&, const std::optional<fnd::Url>& back) { exported = back; };
    open(u"tvnmailex2://exportsettings?pasteboardname="_s +
         pasteboardWith(u"custom"_s, *item.archivedData()) + u"&pasteboarditemname=custom"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->openUrlHandlers().empty(); }, 30));
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->absoluteString(), u"sibling://sent"_s);
    EXPECT_EQ(compose_.size(), 1u);

    open(u"tvnmailex://?pasteboarditemname=x"_s);
    EXPECT_TRUE(delegate_->openUrlHandlers().empty());
    EXPECT_EQ(compose_.size(), 1u);
}

// The notes application's package: a message with the signature block, addresses from the lists;
// the pasteboard is removed; an unreadable package says "No Data passed".
TEST_F(OpenUrl, NotesPackagesBecomeMessages) {
    makeAccount();
    TNNotesSharingPackage package;
    package.subject = u"  Minutes\r\n"_s;
    package.bodyHTML = u"<p>Agenda</p>"_s;
    package.toEmails = QStringList{u"ann@example.org"_s};
    package.ccEmails = QStringList{};
    package.returnURL = u"notes://back"_s;
    const QString type = QString::fromUtf16(OpenURLHandler::kNotesPackageType);
    const QString name = pasteboardWith(type, *package.dataRepresentation());
    open(u"tvninternalmail://open#"_s + name);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->openUrlHandlers().empty(); }, 30));
    ASSERT_EQ(compose_.size(), 1u);
    const auto message = compose_[0].message;
    EXPECT_EQ(message->subject(), u"Minutes"_s);
    EXPECT_EQ(message->toRecipients().size(), 1u);
    EXPECT_TRUE(message->ccRecipients().empty());
    ASSERT_TRUE(message->itemBody());
    EXPECT_EQ(
        message->itemBody()->body(),
        u"<p>Agenda</p><br><br><div dir=\"auto\"><div class=\"signature\">Jane &lt;Doe&gt;</div></div>"_s);
    EXPECT_EQ(compose_[0].sendReturnUrl->absoluteString(), u"notes://back"_s);
    EXPECT_FALSE(QFileInfo::exists(QDir(Pasteboard::namedPasteboardsRoot()).filePath(name)));

    open(u"tvninternalmail://open#"_s + pasteboardWith(type, "not a package"));
    EXPECT_EQ(alerts_, QStringList{u"Teku Mail|No Data passed"_s});
    EXPECT_TRUE(delegate_->openUrlHandlers().empty());
}

// Quick actions reach the screens once dismissing the triage view has finished; without accounts they
// are dropped; the system is always told yes.
TEST_F(OpenUrl, QuickActions) {
    QStringList calls;
    ShellServices& services = *shell_;
    services.presentNewMessage = [&] { calls << u"new"_s; };
    services.showInbox = [&](const QString&) { calls << u"inbox"_s; };
    services.showCalendar = [&] { calls << u"calendar"_s; };
    services.hideSlideOutMenu = [&] { calls << u"hide"_s; };
    services.dismissTriageViewWithCompletion = [&](std::function<void()> completion) {
        calls << u"dismiss"_s;
        completion();
    };
    int answers = 0;
    const auto answered = [&](bool yes) { answers += yes ? 1 : 0; };
    delegate_->performActionForShortcutItem(QString::fromUtf16(AppDelegate::kShortcutNewMessage), answered);
    EXPECT_TRUE(calls.isEmpty()) << "no account";
    makeAccount();
    delegate_->performActionForShortcutItem(QString::fromUtf16(AppDelegate::kShortcutNewMessage), answered);
    delegate_->performActionForShortcutItem(QString::fromUtf16(AppDelegate::kShortcutShowInbox), answered);
    delegate_->performActionForShortcutItem(QString::fromUtf16(AppDelegate::kShortcutShowCalendar), answered);
    delegate_->performActionForShortcutItem(u"com.example.unknown"_s, answered);
    EXPECT_EQ(calls, (QStringList{u"dismiss"_s, u"new"_s, u"dismiss"_s, u"inbox"_s, u"hide"_s, u"dismiss"_s,
                                  u"calendar"_s, u"hide"_s, u"dismiss"_s}));
    EXPECT_EQ(answers, 5);
}

TEST(ActivationScreen, BackgroundImageNamesInPixels) {
    struct Case {
        QSizeF size;
        quint64 scale;
        bool phone;
        QString name;
    };
    const Case cases[] = {
        {{375, 667}, 2, true, u"zulAppActivationBgImage_750_1334"_s},
        {{667, 375}, 2, true, u"zulAppActivationBgImage_750_1334"_s},
        {{1024, 768}, 2, false, u"zulAppActivationBgImage_2048_1536"_s},
        {{414.5, 736}, 3, true, u"zulAppActivationBgImage_1243_2208"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::activationScreenBgImageForScreenSize(c.size, c.scale, c.phone), c.name);
    AppDelegate delegate;
    EXPECT_EQ(delegate.appSpecificResourceFile(u"ZulAppNameImage"_s), u"img_tekumail_zul_activationscreen"_s);
    EXPECT_FALSE(delegate.appSpecificResourceFile(u"Other"_s));
}

} // namespace open_url_test
