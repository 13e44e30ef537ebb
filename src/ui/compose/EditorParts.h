// The pictures the compose editor may show, by content id: the screen's own attachments (pictures
// pasted here, with their files on the device) first, then the parts of the quoted prior message.
// Nothing else is found. Main thread only.
#pragma once

#include "platform/webengine/OutsideContent.h"

#include <functional>
#include <memory>
#include <vector>

class FileAttachment;

class EditorParts : public ui::MessagePartSource {
public:
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;
    EditorParts(std::function<Attachments()> ownAttachments, std::shared_ptr<ui::MessagePartSource> prior);
    std::optional<ui::MessagePart> partForContentId(const QString& contentId) override;
    void cancelPart(const QString& contentId) override;

private:
    std::function<Attachments()> own_;
    std::shared_ptr<ui::MessagePartSource> prior_;
};
