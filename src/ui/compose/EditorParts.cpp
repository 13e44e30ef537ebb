/*
 * Answers the editor's requests for pictures by content id, first from downloaded attachment files
 * on the device, then from the prior message's source. The attachment list is fetched anew at each
 * lookup, so a picture pasted after construction is found too.
 */
#include "ui/compose/EditorParts.h"

#include "mail/FileAttachment.h"

#include <QtCore/QFile>

EditorParts::EditorParts(std::function<Attachments()> ownAttachments,
                         std::shared_ptr<ui::MessagePartSource> prior)
    : own_(std::move(ownAttachments))
    , prior_(std::move(prior)) {}

std::optional<ui::MessagePart> EditorParts::partForContentId(const QString& contentId) {
    for (const auto& attachment : own_ ? own_() : Attachments()) {
        if (!attachment || attachment->contentId() != contentId ||
            !attachment->downloadDidCompleteSucessfullyValue())
            continue;
        QFile file(attachment->absoluteFilePath());
        // An unreadable file does not end the search: a later attachment or the prior message may
        // still have the part.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ui::MessagePart part{attachment->mimeType().toUtf8(), std::make_unique<ui::PartStream>()};
        part.content->append(file.readAll());
        part.content->finish();
        return part;
    }
    return prior_ ? prior_->partForContentId(contentId) : std::nullopt;
}

// The screen's own parts are handed over complete, so there is nothing of theirs to cancel.
void EditorParts::cancelPart(const QString& contentId) {
    if (prior_)
        prior_->cancelPart(contentId);
}
