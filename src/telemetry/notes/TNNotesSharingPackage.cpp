/*
 * Converts a notes package to a keyed archive and back. Writing builds one KeyedObject for the
 * package and one for each attachment; reading decodes the root object, checks class names and
 * value kinds, and fills the members. Both directions spell out the field keys separately, so a
 * key changed in one must change in the other. Null strings and unset lists travel as nil,
 * distinct from empty ones. A failure in either direction is logged and yields nothing, not a
 * partly filled package.
 */
#include "telemetry/notes/TNNotesSharingPackage.h"

#include "logging/TvnLog.h"
#include "telemetry/notes/KeyedArchive.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPackageDataKey = u"kTNPackageDataKey"_s;
const QString kPackageClass = u"TNNotesSharingPackage"_s;
// The reader compares this name exactly, including the capital M.
const QString kAttachmentClass = u"TNAttachMentObject"_s;

// A null string becomes nil, while an empty one stays a string.
QVariant stringValue(const QString& text) {
    return text.isNull() ? QVariant() : QVariant(text);
}

// An unset list becomes nil and an empty list an empty array, so stringList can restore the
// difference.
QVariant listValue(const std::optional<QStringList>& list) {
    if (!list)
        return {};
    // Built as a QVariantList because a QStringList inside a QVariant has another type, which is
    // neither the archive's array kind nor what stringList accepts.
    QVariantList values;
    for (const QString& item : *list)
        values << item;
    return values;
}

void logFailure(const QString& reason) {
    TVN_LOG(TVNLOG_ERROR, u"Caught exception with name=%@, reason=%@, userInfo=%@",
            u"NSInvalidArchiveOperationException"_s, reason, u"(null)"_s);
}

// Nil and a value of the wrong kind both return nothing; only ok tells them apart. It is cleared
// on error and not set to true, so one flag that starts as true can gather the outcome of many
// calls.
std::optional<QStringList> stringList(const QVariant& value, bool* ok) {
    if (!value.isValid())
        return std::nullopt;
    if (value.userType() != QMetaType::QVariantList) {
        *ok = false;
        return std::nullopt;
    }
    QStringList list;
    for (const QVariant& item : value.toList()) {
        // One item of another kind refuses the whole list: "a" followed by a number gives nothing,
        // not a list with "a".
        if (item.userType() != QMetaType::QString) {
            *ok = false;
            return std::nullopt;
        }
        list << item.toString();
    }
    return list;
}

// A nil field gives a null string and leaves ok alone; a value of another kind gives the same null
// string but clears ok.
QString stringField(const KeyedObject& object, const QString& key, bool* ok) {
    const QVariant value = object.value(key);
    if (!value.isValid())
        return {};
    if (value.userType() != QMetaType::QString) {
        *ok = false;
        return {};
    }
    return value.toString();
}

} // namespace

std::optional<QByteArray> TNNotesSharingPackage::dataRepresentation() const {
    // opType is widened to qint64 because the reader accepts only LongLong; a variant made from
    // the qint32 itself would have the type Int.
    auto package = std::make_shared<KeyedObject>();
    package->className = kPackageClass;
    package->fields = {{u"kTNPackageOPTypeKey"_s, QVariant(static_cast<qint64>(opType))},
                       {u"kTNPackageSenderKey"_s, stringValue(senderEmail)},
                       {u"kTNPackageToEmailsKey"_s, listValue(toEmails)},
                       {u"kTNPackageCCEmailsKey"_s, listValue(ccEmails)},
                       {u"kTNPackageBCCEmailsKey"_s, listValue(bccEmails)},
                       {u"kTNPackageSubjectKey"_s, stringValue(subject)},
                       {u"kTNPackageBodyKey"_s, stringValue(bodyHTML)}};
    // Stays invalid, that is nil, when attachmentArray is unset; an array with no attachments
    // becomes an empty list instead.
    QVariant attachments;
    if (attachmentArray) {
        QVariantList list;
        for (const auto& attachment : *attachmentArray) {
            auto object = std::make_shared<KeyedObject>();
            object->className = kAttachmentClass;
            // The data needs its own null test: a QVariant made from a null QByteArray is still
            // valid, so it would not count as nil.
            object->fields = {{u"kTNPackageAttachMentNameKey"_s, stringValue(attachment.attachmentName)},
                              {u"kTNPackageAttachMentDataKey"_s, attachment.attachmentData.isNull()
                                                                     ? QVariant()
                                                                     : QVariant(attachment.attachmentData)},
                              {u"kTNPackageAttachMentContentIDKey"_s, stringValue(attachment.contentID)},
                              {u"kTNPackageAttachMentMimeKey"_s, stringValue(attachment.mimeType)},
                              {u"kTNPackageAttachMentIsInLineKey"_s, QVariant(attachment.isInline)}};
            list << QVariant::fromValue(object);
        }
        attachments = list;
    }
    package->fields.emplace_back(u"kTNPackageAttachmentsKey"_s, attachments);
    package->fields.emplace_back(u"kTNPackageReturnURLKey"_s, stringValue(returnURL));
    auto archived = KeyedArchive::archive({{kPackageDataKey, QVariant::fromValue(package)}});
    if (!archived) {
        logFailure(archived.error().localizedDescription());
        return std::nullopt;
    }
    return *archived;
}

std::optional<TNNotesSharingPackage>
TNNotesSharingPackage::buildSharingPackageObjectFromData(const QByteArray& data) {
    // Both classes must be allowed, since attachments are nested in the package. An attachment as
    // the root would therefore decode too, which is why the root's class name is checked below.
    auto decoded = KeyedArchive::unarchive(data, kPackageDataKey, {kPackageClass, kAttachmentClass});
    if (!decoded) {
        logFailure(decoded.error().localizedDescription());
        return std::nullopt;
    }
    // Gives a null pointer when the root is something else, such as a string, so the pointer is
    // tested before its class name is read.
    const auto object = decoded->value<KeyedObjectPtr>();
    if (!object || object->className != kPackageClass) {
        logFailure(u"the archive's root object is no notes package"_s);
        return std::nullopt;
    }
    // Collects kind errors from the fields that follow; reading goes on and the flag is judged
    // once at the end.
    bool ok = true;
    TNNotesSharingPackage package;
    // An operation that is absent or no integer reads as 0, which is neither of the two kOpType
    // values, and does not clear ok.
    const QVariant op = object->value(u"kTNPackageOPTypeKey"_s);
    package.opType = op.userType() == QMetaType::LongLong ? static_cast<qint32>(op.toLongLong()) : 0;
    package.senderEmail = stringField(*object, u"kTNPackageSenderKey"_s, &ok);
    package.toEmails = stringList(object->value(u"kTNPackageToEmailsKey"_s), &ok);
    package.ccEmails = stringList(object->value(u"kTNPackageCCEmailsKey"_s), &ok);
    package.bccEmails = stringList(object->value(u"kTNPackageBCCEmailsKey"_s), &ok);
    package.subject = stringField(*object, u"kTNPackageSubjectKey"_s, &ok);
    package.bodyHTML = stringField(*object, u"kTNPackageBodyKey"_s, &ok);
    package.returnURL = stringField(*object, u"kTNPackageReturnURLKey"_s, &ok);
    const QVariant attachments = object->value(u"kTNPackageAttachmentsKey"_s);
    // Nil leaves attachmentArray unset; an empty list still sets it, to no attachments.
    if (attachments.isValid()) {
        if (attachments.userType() != QMetaType::QVariantList) {
            ok = false;
        } else {
            package.attachmentArray.emplace();
            for (const QVariant& item : attachments.toList()) {
                const auto attachmentObject = item.value<KeyedObjectPtr>();
                if (!attachmentObject || attachmentObject->className != kAttachmentClass) {
                    ok = false;
                    // The pointer may be null here, so its fields cannot be read, and the package
                    // is already refused.
                    break;
                }
                TNAttachMentObject attachment;
                attachment.attachmentName =
                    stringField(*attachmentObject, u"kTNPackageAttachMentNameKey"_s, &ok);
                const QVariant bytes = attachmentObject->value(u"kTNPackageAttachMentDataKey"_s);
                // Checked apart from the conversion, because toByteArray would turn a string into
                // bytes without complaint.
                if (bytes.isValid() && bytes.userType() != QMetaType::QByteArray)
                    ok = false;
                attachment.attachmentData = bytes.toByteArray();
                attachment.contentID =
                    stringField(*attachmentObject, u"kTNPackageAttachMentContentIDKey"_s, &ok);
                attachment.mimeType = stringField(*attachmentObject, u"kTNPackageAttachMentMimeKey"_s, &ok);
                // Nil converts to false, the member's default; this field does not touch ok.
                attachment.isInline = attachmentObject->value(u"kTNPackageAttachMentIsInLineKey"_s).toBool();
                package.attachmentArray->push_back(attachment);
            }
        }
    }
    if (!ok) {
        logFailure(u"a package field holds a value of the wrong kind"_s);
        return std::nullopt;
    }
    return package;
}
