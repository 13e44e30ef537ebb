/*
 * Builds a mail from the values set on the composer and delivers it in one of two ways. The
 * setters store their value and call refreshScreen, which rewrites the compose screen from the
 * stored fields; typing in the To field flows back into to_. send writes the message as an .eml
 * file when an outbox folder is set, and otherwise starts xdg-email with the attachments as files
 * and learns the outcome later through a callback. While that runs, handingOver_ blocks send and
 * cancel. Outcomes reach the owner through finish and didFinish.
 */
#include "platform/ui/MailComposeViewController.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/SafeFileName.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QTextDocumentFragment>

namespace ui {

namespace {

// One value for the whole process, shared by all composers and made on first use.
QString& configuredOutbox() {
    static QString folder;
    return folder;
}

// Keeps a value inside its header line: a line break in a subject or address would otherwise start
// a new header. A CR LF pair becomes two spaces.
QString oneLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Printable characters only, so a tab or other control character also sends a value down the
// encoded path. Empty text counts as plain.
bool isPlainAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// An unstructured header value, as RFC 2047 encoded words when it is not plain ASCII.
QByteArray encodeHeaderValue(const QString& value) {
    const QString text = oneLine(value);
    if (isPlainAscii(text))
        return text.toLatin1();
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Encoded words are folded onto continuation lines that begin with a space. Decoders drop
        // white space between neighbouring encoded words, so the pieces join without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair moves as one step, since each encoded word must decode by itself and
        // half a pair has no UTF-8 form.
        const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // RFC 2047 limits an encoded word to 75 characters. 45 bytes make 60 base64 characters,
        // and the 12 around them bring the word to 72.
        if ((chunk + text.mid(i, step)).toUtf8().size() > 45)
            flush();
        chunk += text.mid(i, step);
        i += step - 1;
    }
    flush();
    return out;
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // MIME allows at most 76 characters on an encoded line, which is 57 bytes of data: 60 bytes
    // give 80 characters, so one line of 76 and one of 4. Empty data gives no lines.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// An attachment's name: one safe file name (it names the copy handed to the mail client) without
// quotes (it goes into a quoted header parameter).
QString attachmentFileName(const QString& name) {
    QString unquoted = name;
    unquoted.remove(u'"');
    return fnd::safeFileName(unquoted, QStringLiteral("attachment"));
}

QString safeMimeType(const QString& type) {
    // The type is written unquoted into a header, so only a bare type/subtype passes. One with
    // parameters, such as "text/plain; charset=utf-8", falls back to application/octet-stream.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$"));
    return valid.match(type).hasMatch() ? type.toLower() : QStringLiteral("application/octet-stream");
}

QByteArray fileNameParameter(const QString& key, const QString& name) {
    // Attachment names have lost their quotes in attachmentFileName, so none is escaped here. A
    // name beyond ASCII takes the extended form with percent-encoded UTF-8: "é.txt" becomes
    // %C3%A9.txt.
    if (isPlainAscii(name))
        return key.toLatin1() + "=\"" + name.toLatin1() + "\"";
    return key.toLatin1() + "*=UTF-8''" + name.toUtf8().toPercentEncoding();
}

QByteArray addressList(const QStringList& addresses) {
    // Blank entries are dropped before joining, so they leave no stray commas.
    QStringList clean;
    for (const QString& a : addresses)
        if (!oneLine(a).trimmed().isEmpty())
            clean << oneLine(a).trimmed();
    return encodeHeaderValue(clean.join(QStringLiteral(", ")));
}

// The compose screen inside the composer: the To field, the subject and attachments, the body.
class ComposeScreen : public ViewController {
public:
    // The three views are made with the screen, not in viewDidLoad, so the composer can reach them
    // through composeScreenOf without checking for null.
    std::shared_ptr<TextField> to = std::make_shared<TextField>();
    std::shared_ptr<Label> summary = std::make_shared<Label>();
    std::shared_ptr<WebView> body = std::make_shared<WebView>();
    void viewDidLoad() override {
        view()->setBackgroundColor(Qt::white);
        auto toLabel = std::make_shared<Label>();
        toLabel->setFont(Font::systemFontOfSize(15));
        toLabel->setTextColor(Qt::darkGray);
        toLabel->setText(QStringLiteral("To: "));
        toLabel->sizeToFit();
        to->setLeftView(toLabel);
        to->setLeftViewMode(TextFieldViewMode::Always);
        to->setFont(Font::systemFontOfSize(15));
        to->setKeyboardType(KeyboardType::EmailAddress);
        to->setAutocapitalizationType(TextAutocapitalizationType::None);
        to->setAutocorrectionType(TextAutocorrectionType::No);
        to->setBorderStyle(TextBorderStyle::None);
        to->setAccessibilityIdentifier(QStringLiteral("MailComposeTo"));
        summary->setNumberOfLines(0);
        summary->setLineBreakMode(LineBreakMode::WordWrap);
        summary->setFont(Font::systemFontOfSize(15));
        summary->setAccessibilityIdentifier(QStringLiteral("MailComposeSummary"));
        body->setAccessibilityIdentifier(QStringLiteral("MailComposeBody"));
        view()->addSubview(to);
        view()->addSubview(summary);
        view()->addSubview(body);
    }
    void viewWillLayoutSubviews() override {
        const QRectF b = view()->bounds();
        to->setFrame(QRectF(15, 0, b.width() - 30, 44));
        // The body starts below the measured summary, so a longer attachment list pushes it down:
        // a summary 18 high puts the body's top at 50 + 18 + 10 = 78. On a very short screen its
        // height stops at 0.
        const QSizeF s = summary->sizeThatFits(QSizeF(b.width() - 30, 0));
        summary->setFrame(QRectF(15, 50, b.width() - 30, s.height()));
        const double top = 50 + s.height() + 10;
        body->setFrame(QRectF(0, top, b.width(), std::max(0.0, b.height() - top)));
    }
};

// The compose screen is the bottom of the navigation stack, whatever has been pushed above it.
// Null when the stack is empty or begins with another kind of screen, so callers check.
ComposeScreen* composeScreenOf(NavigationController& composer) {
    const auto& screens = composer.viewControllers();
    return dynamic_cast<ComposeScreen*>(screens.empty() ? nullptr : screens.front().get());
}

// The addresses typed in the To field: separated by commas or semicolons.
QStringList addressesInField(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList addresses;
    // Empty parts are skipped, so a separator just typed at the end adds no address: "ann; bob,"
    // gives "ann" and "bob".
    for (const QString& part : text.split(separators))
        if (!part.trimmed().isEmpty())
            addresses << part.trimmed();
    return addresses;
}

// Where the attachments handed to the desktop's mail client live, and for how long.
//
// xdg-email passes the files' paths on, and the mail client reads them when it pleases: when it
// opens its compose window, or only when the user sends the mail, which may be after this
// application has ended (a draft kept open). So each hand-over writes its files into a folder of
// its own under the data root's private tmp folder ("MailAttachments/<id>", mode 0700; not the
// shared system temporary folder). A hand-over that fails removes its folder at once; the folder of
// a hand-over the desktop took is kept for the rest of the run, and every such folder is removed at
// the application's next start (removeHandedOverAttachments), by which time the mail client has had
// the files for a whole session.
QString handOverRoot() {
    return fnd::Paths::join(fnd::Paths::temporaryDirectory(), QStringLiteral("MailAttachments"));
}

// How long xdg-email may run before the hand-over counts as taken: for some mail clients (Thunderbird
// started by it) xdg-email waits until the client ends, and a client showing the mail has taken it.
constexpr int kHandOverSettleMs = 15000;

// One run of xdg-email. Lives beside the application object (not the composer) so that an
// xdg-email still running when the outcome was given is neither killed with the composer nor left
// without a reaper; deletes itself when xdg-email ends. `done` gets the outcome once: the exit code
// 0 (or still running after kHandOverSettleMs) is taken; anything else is the reason it failed.
class XdgEmailRun : public QObject {
public:
    using Done = std::function<void(std::optional<QString> failure)>;
    XdgEmailRun(const QString& program, const QStringList& arguments, Done done)
        : QObject(QCoreApplication::instance())
        , done_(std::move(done)) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setStandardInputFile(QProcess::nullDevice());
        // Only standard output is thrown away; standard error stays readable because lastErrorLine
        // takes the failure text from it.
        process_.setStandardOutputFile(QProcess::nullDevice());
        // After a failed start QProcess sends no finished signal, so this handler has to report
        // and delete. Other errors are left to finished, since a crash arrives there too.
        connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                report(QStringLiteral("xdg-email could not be started."));
                deleteLater();
            }
        });
        connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit)
                report(QStringLiteral("xdg-email ended abnormally."));
            else if (code != 0)
                report(
                    QStringLiteral("xdg-email ended with exit code %1: %2").arg(code).arg(lastErrorLine()));
            else
                report(std::nullopt);
            deleteLater();
        });
        settle_.setSingleShot(true);
        // Reports success but does not delete the object: xdg-email is still running, and its
        // finished signal does the deleting later.
        connect(&settle_, &QTimer::timeout, this, [this] { report(std::nullopt); });
        // Started before the process, so that a failure to start, however early it comes, finds
        // the timer running and stops it in report.
        settle_.start(kHandOverSettleMs);
        process_.start();
    }

private:
    void report(const std::optional<QString>& failure) {
        settle_.stop();
        // Emptying done_ before the call is what makes the outcome go out once: when xdg-email
        // ends after the timer has fired, its exit code finds no callback and is ignored.
        if (auto done = std::exchange(done_, {}))
            done(failure);
    }
    // What xdg-email said last (its own verdict, after what the programs it tried said).
    QString lastErrorLine() {
        const QString text = QString::fromUtf8(process_.readAllStandardError()).trimmed();
        // Cut to 200 characters because the line becomes part of an error description.
        return text.section(u'\n', -1).left(200);
    }

    QProcess process_;
    QTimer settle_;
    Done done_;
};

fnd::Error sendFailure(const QString& description) {
    return fnd::Error(QString::fromUtf16(kMailComposeErrorDomain), kMailComposeErrorSendFailed,
                      {{QStringLiteral("NSLocalizedDescription"), description}});
}

} // namespace

MailComposeViewController::MailComposeViewController()
    : NavigationController(std::make_shared<ComposeScreen>()) {
    setModalPresentationStyle(ModalPresentationStyle::PageSheet);
}

// True means only that send has a route to try; the delivery itself can still fail.
bool MailComposeViewController::canSendMail() {
    return !outboxFolder().isEmpty() ||
           !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

void MailComposeViewController::setOutboxFolder(const QString& folder) {
    configuredOutbox() = folder;
}

QString MailComposeViewController::outboxFolder() {
    // A folder set in code wins over the environment variable; setting an empty one brings the
    // variable back into play.
    if (!configuredOutbox().isEmpty())
        return configuredOutbox();
    return qEnvironmentVariable("VESQUOR_MAIL_OUTBOX");
}

void MailComposeViewController::setToRecipients(const QStringList& recipients) {
    to_ = recipients;
    refreshScreen();
}

void MailComposeViewController::setSubject(const QString& subject) {
    subject_ = subject;
    refreshScreen();
}

void MailComposeViewController::setMessageBody(const QString& body, bool isHTML) {
    body_ = body;
    html_ = isHTML;
    refreshScreen();
}

void MailComposeViewController::addAttachmentData(const QByteArray& data, const QString& mimeType,
                                                  const QString& fileName) {
    // Type and name are cleaned on the way in, so messageData and send can use the stored ones as
    // they are.
    attachments_.push_back({data, safeMimeType(mimeType), attachmentFileName(fileName)});
    refreshScreen();
}

void MailComposeViewController::loadView() {
    NavigationController::loadView();
    // Shows the values that were set while refreshScreen still had to return early for want of an
    // owner.
    refreshScreen();
}

// May be called any number of times: the bar items and the To field's handler are made once, and
// the rest is written again from the stored fields.
void MailComposeViewController::refreshScreen() {
    auto* screen = composeScreenOf(*this);
    if (!screen)
        return;
    screen->setTitle(subject_.isEmpty() ? QStringLiteral("New Message") : subject_);
    // The button and field handlers hold the composer weakly. The composer owns the screen and the
    // screen owns them, so a strong pointer would form a cycle that is never freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (weak.expired())
        return; // still being made: set up once it is owned
    if (!screen->navigationItem().leftBarButtonItem()) {
        auto cancelItem = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
            if (auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock()))
                self->cancel();
        });
        cancelItem->setAccessibilityIdentifier(QStringLiteral("MailComposeCancel"));
        auto sendItem = BarButtonItem::withTitle(
            QStringLiteral("Send"), BarButtonItemStyle::Done, [weak](BarButtonItem&) {
                if (auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock()))
                    self->send();
            });
        sendItem->setAccessibilityIdentifier(QStringLiteral("MailComposeSend"));
        screen->navigationItem().setLeftBarButtonItem(cancelItem);
        screen->navigationItem().setRightBarButtonItem(sendItem);
    }
    // The handler is added in the step that loads the view, so later refreshes do not add it a
    // second time.
    if (!screen->isViewLoaded()) {
        screen->view();
        // What the user types in the To field is who the mail goes to.
        screen->to->addAction(ControlEventEditingChanged, [weak](Control& field) {
            if (auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock()))
                self->to_ = addressesInField(static_cast<TextField&>(field).text());
        });
    }
    // Compares the parsed addresses, not the text, so a refresh leaves what the user typed alone
    // as long as it means the same list: "ann;bob" is not rewritten to "ann, bob".
    if (addressesInField(screen->to->text()) != to_)
        screen->to->setText(to_.join(QStringLiteral(", ")));
    QStringList names;
    for (const auto& a : attachments_)
        names << a.fileName;
    screen->summary->setText(QStringLiteral("Subject: %1%2")
                                 .arg(subject_, names.isEmpty() ? QString()
                                                                : QStringLiteral("\nAttachments: ") +
                                                                      names.join(QStringLiteral(", "))));
    // Plain text is escaped before its newlines become break tags; the other way round, the tags
    // themselves would be escaped and shown as text.
    if (html_)
        screen->body->loadHTMLString(body_);
    else
        screen->body->loadHTMLString(body_.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    // A changed subject or attachment list can change the summary's height, and the body's place
    // depends on it.
    screen->view()->setNeedsLayout();
}

// Each call makes a new date, message ID and boundary, so two calls never give the same bytes.
// send calls it once and writes that one result.
QByteArray MailComposeViewController::messageData() const {
    QByteArray out;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    // The .invalid top-level domain is reserved and never resolves, so the ID names no real host;
    // the UUID makes it unique.
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
           "@vesquor.invalid>\r\n";
    if (!to_.isEmpty())
        out += "To: " + addressList(to_) + "\r\n";
    if (!cc_.isEmpty())
        out += "Cc: " + addressList(cc_) + "\r\n";
    if (!bcc_.isEmpty())
        out += "Bcc: " + addressList(bcc_) + "\r\n";
    out += "Subject: " + encodeHeaderValue(subject_) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    const QByteArray bodyType = html_ ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8";
    // With no attachments the body is the whole message, with no multipart wrapping.
    if (attachments_.empty()) {
        out += "Content-Type: " + bodyType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(body_.toUtf8());
        return out;
    }
    // The parts are base64, whose alphabet has neither "-" nor "_", so no part's content can
    // contain the boundary.
    const QByteArray boundary = "----=_Part_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out +=
        "--" + boundary + "\r\nContent-Type: " + bodyType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // base64Lines ends its last line with CR LF, which the boundary line after it needs in order
    // to stand on a line of its own.
    out += base64Lines(body_.toUtf8());
    for (const Attachment& a : attachments_) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + a.mimeType.toLatin1() + "; " +
               fileNameParameter(QStringLiteral("name"), a.fileName) + "\r\n";
        out += "Content-Disposition: attachment; " +
               fileNameParameter(QStringLiteral("filename"), a.fileName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(a.data);
    }
    // The two trailing hyphens mark the end of the last part; without them a reader cannot tell a
    // complete message from a cut one.
    out += "--" + boundary + "--\r\n";
    return out;
}

void MailComposeViewController::setHandingOver(bool handingOver) {
    // Stored before the early return, so send and cancel are blocked even when there are no
    // buttons to disable. refreshScreen sets both bar items together, so testing the left one
    // covers the right.
    handingOver_ = handingOver;
    auto* screen = composeScreenOf(*this);
    if (!screen || !screen->navigationItem().leftBarButtonItem())
        return;
    screen->navigationItem().leftBarButtonItem()->setEnabled(!handingOver);
    screen->navigationItem().rightBarButtonItem()->setEnabled(!handingOver);
    // Locked along with the buttons, so to_ cannot be edited away from the addresses already
    // handed over.
    screen->to->setEnabled(!handingOver);
}

void MailComposeViewController::removeHandedOverAttachments() {
    // Removes the folders of all hand-overs at once, so it must run before the first send of a
    // run; later it would take files a mail client may still have to read.
    QDir(handOverRoot()).removeRecursively();
}

// The outbox route finishes before this returns. The xdg-email route returns with the run in
// progress, and finish is called from its callback.
void MailComposeViewController::send() {
    if (handingOver_)
        return;
    const QByteArray message = messageData();
    const QString outbox = outboxFolder();
    if (!outbox.isEmpty()) {
        QDir dir(outbox);
        if (!dir.exists() && !QDir().mkpath(outbox)) {
            finish(MailComposeResult::Failed,
                   sendFailure(QStringLiteral("The outbox folder cannot be made.")));
            return;
        }
        // Applied to a folder that already existed too, so that only the owner can list the stored
        // mails.
        QFile::setPermissions(outbox, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Time first and in UTC, so that sorting by name gives the order of sending; the eight
        // random digits keep apart two mails of the same millisecond.
        const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                             u'-' + QUuid::createUuid().toString(QUuid::Id128).left(8) +
                             QStringLiteral(".eml");
        // QSaveFile writes to a temporary file and renames it in commit, so a program watching the
        // outbox never picks up half a message. If an earlier step fails, nothing appears under
        // the final name. The permissions are set before commit for the same reason: the file
        // shows up already restricted.
        QSaveFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size() ||
            !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || !file.commit()) {
            finish(MailComposeResult::Failed,
                   sendFailure(QStringLiteral("The message cannot be written to the outbox.")));
            return;
        }
        finish(MailComposeResult::Sent, std::nullopt);
        return;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        finish(MailComposeResult::Failed, sendFailure(QStringLiteral("No mail client is set up.")));
        return;
    }
    // The hand-over's own folder (see handOverRoot for its lifetime).
    const QString folder = fnd::Paths::join(handOverRoot(), QUuid::createUuid().toString(QUuid::Id128));
    // Takes the composer as an argument instead of capturing this, because a copy goes into the
    // callback below, which can outlive the composer.
    auto failed = [folder](MailComposeViewController& self, const QString& description) {
        QDir(folder).removeRecursively();
        self.finish(MailComposeResult::Failed, sendFailure(description));
    };
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        failed(*this, QStringLiteral("The attachments cannot be written."));
        return;
    }
    // The arguments go to the program as a list, without a shell, so nothing here needs quoting.
    // An HTML body is reduced to its plain text for --body.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), oneLine(subject_),
                          QStringLiteral("--body"),
                          html_ ? QTextDocumentFragment::fromHtml(body_).toPlainText() : body_};
    // An entry that begins with a hyphen would be read as an option by xdg-email, so it is left
    // out; the Bcc and To lists follow the same rule.
    for (const QString& cc : cc_)
        if (!cc.trimmed().startsWith(u'-'))
            arguments << QStringLiteral("--cc") << oneLine(cc).trimmed();
    for (const QString& bcc : bcc_)
        if (!bcc.trimmed().startsWith(u'-'))
            arguments << QStringLiteral("--bcc") << oneLine(bcc).trimmed();
    QSet<QString> used;
    for (const Attachment& a : attachments_) {
        QString name = a.fileName;
        // Attachments may share a name, and the second file would overwrite the first. Three
        // called "a.pdf" become "a.pdf", "2-a.pdf" and "3-a.pdf"; the number goes in front so the
        // extension stays.
        for (int n = 2; used.contains(name); ++n)
            name = fnd::safeFileName(QStringLiteral("%1-%2").arg(n).arg(a.fileName));
        used.insert(name);
        // The file object ends with each pass of the loop, which closes and flushes it, so the
        // files are complete before xdg-email starts.
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(a.data) != a.data.size()) {
            failed(*this, QStringLiteral("The attachments cannot be written."));
            return;
        }
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        arguments << QStringLiteral("--attach") << file.fileName();
    }
    // The To addresses come last, as bare arguments without an option name.
    for (const QString& to : to_)
        if (!to.trimmed().isEmpty() && !to.trimmed().startsWith(u'-'))
            arguments << oneLine(to).trimmed();
    setHandingOver(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // No pointer is kept, as the run deletes itself. The callback holds the composer weakly, since
    // the screen may be gone before xdg-email answers.
    new XdgEmailRun(program, arguments, [weak, folder, failed](std::optional<QString> failure) {
        auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock());
        if (!self) {
            // With the composer gone there is nobody to tell, but a failed hand-over's folder is
            // still removed. After a success it stays for the mail client.
            if (failure)
                QDir(folder).removeRecursively();
            return;
        }
        // Unlocked before the outcome goes out, so that after a failure the user can send again or
        // cancel.
        self->setHandingOver(false);
        if (failure)
            failed(*self, *failure);
        else
            self->finish(MailComposeResult::Sent, std::nullopt);
    });
}

void MailComposeViewController::cancel() {
    if (handingOver_)
        return;
    finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, const std::optional<fnd::Error>& error) {
    // After Sent or Cancelled, a second such outcome is dropped. A failure does not count as
    // finished, so a failed send followed by a successful one reports both.
    if (finished_ && result != MailComposeResult::Failed)
        return;
    finished_ = result != MailComposeResult::Failed;
    // The callback may dismiss the composer and release its last owner; this reference keeps it
    // alive until finish returns. It requires the composer to be held by a shared_ptr.
    auto keep = shared_from_this();
    if (didFinish) {
        // Called through a copy, so the handler may replace or clear didFinish while it is
        // running.
        auto callback = didFinish;
        callback(*this, result, error);
    }
}

} // namespace ui
