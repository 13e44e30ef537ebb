#include "meetings/CustomMeetingsController.h"

#include "logging/TvnLog.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

std::shared_ptr<CustomMeetingsController>
CustomMeetingsController::create(const QString& accountId,
                                 std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
                                 std::shared_ptr<CustomMeetingScreens> screens) {
    auto controller = std::make_shared<CustomMeetingsController>(std::move(delegate), std::move(screens));
    controller->context_ = ManagedObjectContextUtils::createContext();
    controller->account_ = TKExchangeAccount::findWithAccountId(accountId, controller->context_);
    return controller;
}

CustomMeetingsController::CustomMeetingsController(std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
                                                   std::shared_ptr<CustomMeetingScreens> screens)
    : delegate_(std::move(delegate))
    , screens_(std::move(screens)) {}

bool CustomMeetingsController::saveOrRollBack() {
    const fnd::Status status = context_->save();
    if (status.ok())
        return true;
    const fnd::Error& error = status.error();
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            error.description(), error.domain(), static_cast<long>(error.code()));
    context_->rollback();
    return false;
}

void CustomMeetingsController::listMeetings() {
    std::vector<std::shared_ptr<ExternalMeeting>> entries;
    if (account_) {
        for (const auto& meeting : account_->customMeetings())
            entries.push_back(std::make_shared<CustomExternalMeeting>(meeting));
    }
    if (auto delegate = delegate_.lock())
        delegate->listMeetingDone(entries, kConferenceTypeCustom, std::nullopt);
}

void CustomMeetingsController::createMeeting(const QString& subject, const std::optional<fnd::Date>&,
                                             const std::optional<fnd::Date>&, bool, bool) {
    std::weak_ptr<CustomMeetingsController> weak = weak_from_this();
    screens_->presentDetails({subject, QString()}, false,
                             [weak](const CustomMeetingDetails& details) {
                                 auto self = weak.lock();
                                 if (!self)
                                     return;
                                 bool result = false;
                                 if (self->account_) {
                                     ManagedObjectCustomMeeting::createWithAccount(
                                         self->account_, details.subject, details.details);
                                     result = self->saveOrRollBack();
                                 }
                                 if (auto delegate = self->delegate_.lock())
                                     delegate->createMeetingDoneWithResult(result);
                             },
                             {});
}

void CustomMeetingsController::editMeeting(const std::shared_ptr<ExternalMeeting>& entry) {
    auto* custom = dynamic_cast<CustomExternalMeeting*>(entry.get());
    std::shared_ptr<_ManagedObjectCustomMeeting> meeting = custom ? custom->meeting() : nullptr;
    std::weak_ptr<CustomMeetingsController> weak = weak_from_this();
    const CustomMeetingDetails shown =
        meeting ? CustomMeetingDetails{meeting->title(), meeting->details()} : CustomMeetingDetails{};
    screens_->presentDetails(
        shown, true,
        [weak, meeting](const CustomMeetingDetails& details) {
            auto self = weak.lock();
            if (!self)
                return;
            bool result = false;
            if (meeting) {
                meeting->setTitle(details.subject);
                meeting->setDetails(details.details);
                result = self->saveOrRollBack();
            }
            if (auto delegate = self->delegate_.lock())
                delegate->editMeetingDoneWithError(result);
        },
        [weak, meeting] {
            auto self = weak.lock();
            if (!self)
                return;
            bool result = false;
            if (meeting) {
                self->context_->deleteObject(meeting);
                result = self->saveOrRollBack();
            }
            if (auto delegate = self->delegate_.lock())
                delegate->deleteMeetingDoneWithResult(result);
        });
}
