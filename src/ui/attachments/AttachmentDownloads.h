// What an attachment row asks of the attachment download service: the operations in its queue, a
// registration for changes of that list, a user download of one attachment and the cancel of one
// operation. ControllerAttachmentDownloads goes through the account controller and the background
// services' download queue, both given to it by the application's composition; tests pass their own.
#pragma once

#include "platform/foundation/ObserverToken.h"

#include <functional>
#include <memory>
#include <vector>

class ASController;
class AttachmentDownloadOperation;
class AttachmentDownloadService;
class FileAttachment;

class AttachmentDownloads {
public:
    using OperationPtr = std::shared_ptr<AttachmentDownloadOperation>;
    virtual ~AttachmentDownloads() = default;

    // `changed` runs on whatever thread changed the queue's list, and once at once.
    virtual fnd::ObserverToken observeQueue(std::function<void()> changed) = 0;
    // The queue's operations in their order.
    virtual std::vector<OperationPtr> operations() = 0;
    // Queues a user download for the attachment's account; nothing when the account has no engine.
    virtual void startDownload(const std::shared_ptr<FileAttachment>& attachment) = 0;
    virtual void cancel(const OperationPtr& operation) = 0;
};

// The downloads of the account controller: started and cancelled through `controller`, listed from
// the queue of the download service `service` answers (none while the background services are not
// there: no operations, nothing observed).
class ControllerAttachmentDownloads : public AttachmentDownloads {
public:
    ControllerAttachmentDownloads(ASController& controller,
                                  std::function<std::shared_ptr<AttachmentDownloadService>()> service);

    fnd::ObserverToken observeQueue(std::function<void()> changed) override;
    std::vector<OperationPtr> operations() override;
    void startDownload(const std::shared_ptr<FileAttachment>& attachment) override;
    void cancel(const OperationPtr& operation) override;

private:
    ASController& controller_;
    std::function<std::shared_ptr<AttachmentDownloadService>()> service_;
};
