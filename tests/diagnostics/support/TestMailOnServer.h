// The real server's copies of a diagnostics run's test mail, for the tests that check what its
// probe found against what the server holds.
#pragma once

#include "SogoMailFixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <vector>

namespace diagnosticstestsupport {

// alice's messages (every mailbox, through the mailbox tool) whose subject is `subject`, each with
// its "uid", "flags" and "mailbox"; a failed tool fails the running test and gives none.
inline std::vector<QJsonObject> testMailOnServer(const QString& subject) {
    // The tool finds the subjects holding a text: the second a test mail's subject names is enough.
    const QString sentOn = subject.section(QStringLiteral(" - Sent on "), 1);
    const QByteArray found =
        sogomail::mailboxTool({QStringLiteral("state"), sentOn.isEmpty() ? subject : sentOn});
    std::vector<QJsonObject> copies;
    for (const QJsonValue& message : QJsonDocument::fromJson(found).array()) {
        if (message.toObject().value(QStringLiteral("subject")).toString() == subject)
            copies.push_back(message.toObject());
    }
    return copies;
}

} // namespace diagnosticstestsupport
