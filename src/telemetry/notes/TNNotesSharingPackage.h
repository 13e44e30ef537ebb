// The package the companion notes application exchanges with this one, as a keyed archive whose root
// object (under "kTNPackageDataKey") is a TNNotesSharingPackage with its TNAttachMentObject
// attachments. Keys and class names are shared with the sibling applications and fixed.
//
// Reading decodes only the package classes, strings, data, numbers and arrays (KeyedArchive's
// limits apply); anything else, or data that is no such archive, gives nothing and the log line
// "Caught exception with name=%@, reason=%@, userInfo=%@".
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

struct KeyedObject;

struct TNAttachMentObject {
    QString attachmentName;
    QByteArray attachmentData;
    QString contentID;
    QString mimeType;
    bool isInline = false;
};

class TNNotesSharingPackage {
public:
    static constexpr qint32 kOpTypeNewNote = 4;
    static constexpr qint32 kOpTypeAppendToNote = 5;

    qint32 opType = 0;
    QString senderEmail;
    std::optional<QStringList> toEmails;
    std::optional<QStringList> ccEmails;
    std::optional<QStringList> bccEmails;
    QString subject;
    QString bodyHTML;
    std::optional<std::vector<TNAttachMentObject>> attachmentArray;
    QString returnURL;

    // The archive; nothing when it cannot be written (logged).
    std::optional<QByteArray> dataRepresentation() const;
    static std::optional<TNNotesSharingPackage> buildSharingPackageObjectFromData(const QByteArray& data);
};
