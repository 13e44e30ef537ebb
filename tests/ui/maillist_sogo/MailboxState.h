// What the real server's IMAP store holds of alice's mail, for the mail list's real-server cases.
#pragma once

#include "SogoMailFixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <utility>
#include <vector>

namespace maillist_sogo {

// Alice's copies of the message with the subject: mailbox and IMAP flags of each.
inline std::vector<std::pair<QString, QStringList>> aliceCopies(const QString& subject) {
    using namespace Qt::StringLiterals;
    std::vector<std::pair<QString, QStringList>> found;
    for (const auto& value : QJsonDocument::fromJson(sogomail::mailboxTool({u"state"_s, subject})).array()) {
        const QJsonObject object = value.toObject();
        if (object.value(u"subject"_s).toString() != subject)
            continue;
        QStringList flags;
        for (const auto& flag : object.value(u"flags"_s).toArray())
            flags << flag.toString();
        found.emplace_back(object.value(u"mailbox"_s).toString(), flags);
    }
    return found;
}

} // namespace maillist_sogo
