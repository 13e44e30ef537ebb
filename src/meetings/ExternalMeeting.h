// What the conference chooser asks of every entry it lists, whatever its kind: the texts of its row,
// the key the event keeps for it, and the invitation text a chosen entry puts into the event's notes.
// PLNExternalMeeting is an online meeting of the meeting service (a listed meeting).
#pragma once

#include "meetings/service/TovrinPLNResponses.h"

#include <QtCore/QString>
#include <memory>

class ExternalMeeting {
public:
    virtual ~ExternalMeeting() = default;
    // The row's text (possibly empty).
    virtual QString labelText() const = 0;
    virtual QString labelDetail() const = 0;
    // The key the event keeps for the chosen entry.
    virtual QString idKey() const = 0;
    // Whether the key designates this entry; false for a null key.
    virtual bool matchKey(const QString& key) const = 0;
    virtual QString label() const = 0;
    // The text put into the event's notes.
    virtual QString invite() const = 0;
};

class PLNExternalMeeting : public ExternalMeeting {
public:
    explicit PLNExternalMeeting(std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse> meeting)
        : meeting_(std::move(meeting)) {}

    QString labelText() const override { return meeting_->subject(); }
    QString labelDetail() const override;
    QString idKey() const override { return meeting_->meetingid(); }
    bool matchKey(const QString& key) const override;
    QString label() const override { return labelDetail(); }
    // Four parts, one line feed between them: the join prompt with the meeting's join link (on the
    // join domain, "https://<join domain>/join/<id>"), the conference-call prompt, the meeting id line
    // and the signature.
    QString invite() const override;

    const std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse>& meeting() const { return meeting_; }

    static QString createMeetingUrlPrompt(const QString& meetingId);
    static QString createConferenceCallPrompt(const QVariant& conferenceCallInfo);
    static QString createMeetingPrompt(const QString& meetingId);
    static QString createParlaneSignature();

private:
    std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse> meeting_;
};
