// A row of one invitee: the status icon (a spinner while a look-up runs) and the name. The invitee
// screen shows each person's availability or answer in it; the attendee list of the event details
// shows the ActiveSync answer, with the icon for the organiser only. Under right-to-left layout the
// icon, spinner and name are mirrored. Main thread only.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>

class IndeterminateProgressView;

class FreeBusyInviteeCell : public ui::TableViewCell {
public:
    // The invite status of a running look-up: a spinner in place of the icon.
    static constexpr quint32 kLookingUp = 7;

    FreeBusyInviteeCell(ui::TableViewCellStyle style, const QString& reuseIdentifier);
    explicit FreeBusyInviteeCell(const QString& reuseIdentifier);

    // The name and an invite status; the icon only when the server can answer look-ups.
    void configureCellWithName(const QString& name, quint32 status, bool serverSupportsFreeBusy);
    // The name and an ActiveSync attendee answer (3 accepted, 2 tentative, 4 declined, else
    // unknown); the icon only for the organiser's view.
    void configureCellWithNameActiveSyncAttendeeResponseType(const QString& name, qint64 responseType,
                                                             bool forOrganizerView);
    // The icon and its identifier for the status (the spinner for a running look-up); nothing while
    // the row shows no icon.
    void setFreeBusyInviteeStatus(quint32 status);
    quint32 freeBusyInviteeStatus() const { return status_; }
    bool shouldShowImageView() const { return showImage_; }
    bool isShowingProgress() const;
    void layoutSubviews() override;

private:
    std::shared_ptr<IndeterminateProgressView> spinner_;
    bool showImage_ = false;
    quint32 status_ = 0;
};
