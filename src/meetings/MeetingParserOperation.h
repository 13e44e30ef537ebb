// Finds, off the main thread, how to join one calendar event: a join link (the meeting product's link
// or written id, else a personal-room link, else a WebEx link) in the event's notes as HTML, subject
// and location, and the dial-in numbers with the access code in its notes as plain text, subject and
// location. Both parsers go to the delegate on the main thread; the operation's thread waits until
// the delegate has returned.
//
// The event is read once, on the thread that makes the operation: the operation never touches the
// item or its context again. Its notes are only copied there (of any size, they are decoded and
// stripped of tags in main, off the main thread). The delegate is held weakly: a closed screen is simply not
// called.
#pragma once

#include "calendar/MeetingUrlParser.h"
#include "meetings/parsers/GenericPhoneNumberParser.h"
#include "platform/foundation/OperationQueue.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

class CalendarItem;

class MeetingParserOperationCompletionDelegate {
public:
    virtual ~MeetingParserOperationCompletionDelegate() = default;
    // Either parser may be null.
    virtual void
    didCompleteParseWithMeetingParser(const std::shared_ptr<MeetingUrlParser>& meetingParser,
                                      const std::shared_ptr<GenericPhoneNumberParser>& phoneParser) = 0;
};

class MeetingParserOperation : public fnd::Operation {
public:
    // Bit values of the options.
    static constexpr quint32 kOptionJoinLink = 1;
    static constexpr quint32 kOptionDialIn = 2;

    MeetingParserOperation(const CalendarItem& item, quint32 options,
                           std::weak_ptr<MeetingParserOperationCompletionDelegate> completionDelegate);

    void main() override;
    void invokeCompletionDelegate();

    // The notes decoded, and as text (set by main).
    const QString& meetingBodyAsHtml() const { return meetingBodyAsHtml_; }
    const QString& meetingBodyAsText() const { return meetingBodyAsText_; }
    qint32 meetingBodyType() const { return meetingBodyType_; }
    const QString& meetingSubject() const { return meetingSubject_; }
    const QString& meetingLocation() const { return meetingLocation_; }
    quint32 options() const { return options_; }
    // The results (set by main).
    std::shared_ptr<MeetingUrlParser> meetingUrlParser;
    std::shared_ptr<GenericPhoneNumberParser> phoneNumberParser;

private:
    // The notes as stored (a body of meetingBodyType_; none without notes), until main reads them.
    std::optional<QString> notes_;
    QString meetingBodyAsHtml_;
    QString meetingBodyAsText_;
    qint32 meetingBodyType_ = 0;
    QString meetingSubject_;
    QString meetingLocation_;
    quint32 options_;
    std::weak_ptr<MeetingParserOperationCompletionDelegate> completionDelegate_;
};
