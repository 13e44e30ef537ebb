// GMime 3 as an independent MIME reader. It parses a message with GMime and applies to GMime's tree
// the same choice of body and attachments that RFC822Parser's extraction makes, so that both readings
// of one message can be compared; and it parses and decodes every part, for the benchmark.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace gmimereader {

struct Attachment {
    QString name;
    QString type; // the media type, lower case
    bool isInline = false;
    QByteArray data;
    bool isMessage = false; // message/rfc822: GMime re-writes the inner message, so its bytes differ
};

struct Digest {
    bool parsed = false;
    QString subject;  // decoded; null when absent
    QString bodyKind; // "text", "html" or "" for none
    QString body;
    QList<Attachment> attachments;
};

// The message read by GMime, its body and attachments chosen as the MIME reader chooses them.
Digest read(const QByteArray& message);

// Parses the message and decodes every leaf part's content; the number of decoded bytes, or -1 when
// GMime cannot parse it.
qint64 decodeEveryPart(const QByteArray& message);

} // namespace gmimereader
