// The controller of user-defined conferences (a title and a free-text block of details per account,
// kept in the store): it lists the account's conferences, and adds, changes and deletes them through
// the details screen (CustomMeetingScreens). Changes are saved from a worker context of its own; a
// save that fails is rolled back, so nothing half-made stays in that context. A chosen conference's
// details are its invitation text; the event keeps its title as the key.
#pragma once

#include "meetings/PLNMeetingsController.h"
#include "store/_ManagedObjectCustomMeeting.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class TKExchangeAccount;

class CustomExternalMeeting : public ExternalMeeting {
public:
    explicit CustomExternalMeeting(std::shared_ptr<_ManagedObjectCustomMeeting> meeting)
        : meeting_(std::move(meeting)) {}
    QString labelText() const override { return meeting_->title(); }
    QString labelDetail() const override { return meeting_->details(); }
    QString idKey() const override { return meeting_->title(); }
    bool matchKey(const QString& key) const override { return !key.isNull() && meeting_->title() == key; }
    QString label() const override { return meeting_->title(); }
    QString invite() const override { return meeting_->details(); }
    const std::shared_ptr<_ManagedObjectCustomMeeting>& meeting() const { return meeting_; }

private:
    std::shared_ptr<_ManagedObjectCustomMeeting> meeting_;
};

struct CustomMeetingDetails {
    QString subject;
    QString details;
};

class CustomMeetingScreens {
public:
    virtual ~CustomMeetingScreens() = default;
    // The conference details screen; onSave or onDelete (only offered when allowed) after it closed.
    virtual void presentDetails(const CustomMeetingDetails& details, bool allowDeletion,
                                std::function<void(const CustomMeetingDetails&)> onSave,
                                std::function<void()> onDelete) = 0;
};

class CustomMeetingsController : public ExternalMeetingController,
                                 public std::enable_shared_from_this<CustomMeetingsController> {
public:
    // The account is looked up by its id in a new worker context.
    static std::shared_ptr<CustomMeetingsController>
    create(const QString& accountId, std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
           std::shared_ptr<CustomMeetingScreens> screens);

    void listMeetings() override;
    void cancelListMeeting() override {}
    void createMeeting(const QString& subject, const std::optional<fnd::Date>& start,
                       const std::optional<fnd::Date>& end, bool isAllDay, bool isRecurring) override;
    void editMeeting(const std::shared_ptr<ExternalMeeting>& entry) override;

    CustomMeetingsController(std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
                             std::shared_ptr<CustomMeetingScreens> screens);

private:
    // Saves the context; a failed save is logged and rolled back.
    bool saveOrRollBack();

    std::weak_ptr<ExternalMeetingControllerDelegate> delegate_;
    std::shared_ptr<CustomMeetingScreens> screens_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
};
