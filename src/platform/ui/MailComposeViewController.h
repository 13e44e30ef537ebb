// The mail composer: a screen that shows a message made by the application (recipients, subject,
// HTML or plain body, attachments) with Cancel and Send, and hands the message to the desktop.
//
// The To field takes typed addresses (separated by commas or semicolons); they are the recipients.
//
// Send writes the message as RFC 822 text and hands it over:
// - to the outbox folder when one is set (setOutboxFolder, or $VESQUOR_MAIL_OUTBOX): the message is
//   written there as "<time>-<id>.eml" (file mode 0600);
// - else to the desktop's mail client through xdg-email: subject, the body as plain text and the
//   attachments (written to a private folder under the data root, see removeHandedOverAttachments)
//   are passed as arguments, no shell involved. The outcome is xdg-email's: exit code 0 is Sent (as
//   is xdg-email still running after 15 s, waiting on the mail client it started); any other code,
//   or xdg-email missing or not starting, is Failed. Until then Send and Cancel are disabled.
// canSendMail tells whether one of the two is available. didFinish gets the result once (Sent,
// Failed with an error, or Cancelled; after Failed the composer can send again); the screen that
// presented the composer dismisses it.
//
// Header values have line breaks removed; attachment names lose path parts; a MIME type that is not
// "type/subtype" is sent as application/octet-stream.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/NavigationController.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace ui {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

inline constexpr auto kMailComposeErrorDomain = u"MFMailComposeErrorDomain";
inline constexpr qint64 kMailComposeErrorSendFailed = 1;

class MailComposeViewController : public NavigationController {
public:
    struct Attachment {
        QByteArray data;
        QString mimeType;
        QString fileName;
    };

    MailComposeViewController();

    static bool canSendMail();
    static void setOutboxFolder(const QString& folder);
    // The configured outbox folder (empty: none).
    static QString outboxFolder();
    // Removes the attachments earlier hand-overs to xdg-email left for the mail client (kept after a
    // successful hand-over, since the mail client may read them until the user sends the mail).
    // Called at the application's start.
    static void removeHandedOverAttachments();

    void setSubject(const QString& subject);
    QString subject() const { return subject_; }
    void setToRecipients(const QStringList& recipients);
    void setCcRecipients(const QStringList& recipients) { cc_ = recipients; }
    void setBccRecipients(const QStringList& recipients) { bcc_ = recipients; }
    QStringList toRecipients() const { return to_; }
    void setMessageBody(const QString& body, bool isHTML);
    QString messageBody() const { return body_; }
    bool isBodyHTML() const { return html_; }
    // The file name is kept made safe (fnd::safeFileName, without quotes; "attachment" when
    // nothing usable is left): it names the attachment in the message and the copy handed over.
    void addAttachmentData(const QByteArray& data, const QString& mimeType, const QString& fileName);
    const std::vector<Attachment>& attachments() const { return attachments_; }

    std::function<void(MailComposeViewController&, MailComposeResult, const std::optional<fnd::Error>&)>
        didFinish;

    // The message as RFC 822 text (CRLF line ends, MIME multipart when there are attachments).
    QByteArray messageData() const;
    // What the bar buttons do.
    void send();
    void cancel();
    // Whether a message is being handed to xdg-email.
    bool isHandingOver() const { return handingOver_; }

    void loadView() override;

private:
    void finish(MailComposeResult result, const std::optional<fnd::Error>& error);
    void refreshScreen();
    void setHandingOver(bool handingOver);

    QString subject_;
    QStringList to_, cc_, bcc_;
    QString body_;
    bool html_ = false;
    std::vector<Attachment> attachments_;
    bool finished_ = false;
    bool handingOver_ = false;
};

} // namespace ui
