// The two meeting details screens, twin forms presented by the conference controllers as the root of
// an AppNavigationController:
// - PLNExternalMeetingDetailsViewController: an online meeting of the meeting service (title,
//   password, recurrence, the meeting id shown read-only, Delete Meeting when editing one).
// - CustomExternalMeetingDetailsViewController: a conference the user describes (title and free-text
//   details, Delete Conference when allowed).
// Neither saves nor sends: Save closes the screen and runs the save block, which reads the screen's
// values; a confirmed delete closes it and runs the delete block; Cancel closes it and runs nothing.
// Values come back from the cells as the user ends editing them. Main thread only.
#pragma once

#include "platform/ui/TableViewController.h"
#include "ui/toolkit/ValueControllerCells.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class ReturnKeyController;
class TextViewCellFirstResponderController;

// Row identifiers of the meeting-service screen.
inline constexpr auto kPLNMeetingTitleCellIdentifier = u"AddPLNMeetingTextFieldCellIdentifier";
inline constexpr auto kPLNMeetingRecurringSwitchIdentifier = u"kRecurringMeetingSwitchIdentifier";
inline constexpr auto kPLNMeetingPasswordCellIdentifier = u"AddPLNMeetingPasswordCellIdentifier";
inline constexpr auto kMeetingDetailsDeleteCellIdentifier = u"PLNConferenceSectionDelete";
inline constexpr auto kCustomMeetingSubjectCellIdentifier =
    u"kCustomExternalMeetingSectionSubjectCellIdentifier";
inline constexpr auto kCustomMeetingDetailsCellIdentifier =
    u"kCustomExternalMeetingSectionDetailsCellIdentifier";

// What both screens share: the plain table, the bar items, closing, the delete confirmation.
class ExternalMeetingDetailsViewControllerBase : public ui::TableViewController,
                                                 public ViewControllerValueControllerProtocol {
public:
    ExternalMeetingDetailsViewControllerBase();

    void setSaveBlock(std::function<void()> block) { saveBlock_ = std::move(block); }
    void setDeleteBlock(std::function<void()> block) { deleteBlock_ = std::move(block); }
    void setBecomeFirstResponderIndexPath(std::optional<ui::IndexPath> path) {
        becomeFirstResponderIndexPath_ = std::move(path);
    }
    const std::optional<ui::IndexPath>& becomeFirstResponderIndexPath() const {
        return becomeFirstResponderIndexPath_;
    }
    const std::shared_ptr<ReturnKeyController>& returnKeyController();

    // Ends editing (the field being edited reports its value), closes, runs the save block.
    void onSaveButtonPressed();
    // Closes; no block runs.
    void onCancelButtonPressed();
    // The delete confirmation; its action runs deleteMeeting.
    void confirmDelete();
    // Closes and runs the delete block.
    void deleteMeeting();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void scaleDynamicType() override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    virtual qsizetype deleteSection() const = 0;
    virtual QString deleteTitle() const = 0;
    // Whether the first responder path is kept after its first use.
    virtual bool keepsFirstResponderIndexPath() const = 0;
    void close();
    std::shared_ptr<ui::TableViewCell> deleteCell(ui::TableView& tableView);

private:
    std::function<void()> saveBlock_;
    std::function<void()> deleteBlock_;
    std::optional<ui::IndexPath> becomeFirstResponderIndexPath_;
    std::shared_ptr<ReturnKeyController> returnKeyController_;
};

class PLNExternalMeetingDetailsViewController : public ExternalMeetingDetailsViewControllerBase {
public:
    enum Section : qsizetype { Title = 0, MeetingId = 1, Password = 2, Recurrence = 3, Delete = 4 };

    PLNExternalMeetingDetailsViewController();

    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject) { subject_ = subject; }
    const QString& meetingId() const { return meetingId_; }
    void setMeetingId(const QString& meetingId);
    const QString& password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }
    bool isRecurring() const { return isRecurring_; }
    void setIsRecurring(bool recurring);

    void viewDidLoad() override;
    void setValueForIndexPath(const QVariant& value, const ui::IndexPath& indexPath) override;

    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    QString headerTitleForSection(qsizetype section) const;

protected:
    qsizetype deleteSection() const override { return Delete; }
    QString deleteTitle() const override;
    bool keepsFirstResponderIndexPath() const override { return true; }

private:
    QString subject_;
    QString meetingId_;
    QString password_;
    bool isRecurring_ = false;
};

class CustomExternalMeetingDetailsViewController : public ExternalMeetingDetailsViewControllerBase {
public:
    enum Section : qsizetype { Title = 0, Details = 1, Delete = 2 };

    CustomExternalMeetingDetailsViewController();

    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject) { subject_ = subject; }
    const QString& details() const { return details_; }
    void setDetails(const QString& details) { details_ = details; }
    // The conference being edited (its title and details): the title replaces the subject when it
    // is not empty; the screen's title reads "Edit".
    void setEditedConference(const QString& title, const QString& details);
    bool isEditingConference() const { return editing_; }
    bool allowMeetingDeletion() const { return allowMeetingDeletion_; }
    void setAllowMeetingDeletion(bool allow) { allowMeetingDeletion_ = allow; }
    static QString headerTitleForSection(qsizetype section);

    void viewDidLoad() override;
    void setValueForIndexPath(const QVariant& value, const ui::IndexPath& indexPath) override;

    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;

protected:
    qsizetype deleteSection() const override { return Delete; }
    QString deleteTitle() const override;
    bool keepsFirstResponderIndexPath() const override { return false; }

private:
    QString subject_;
    QString details_;
    bool editing_ = false;
    bool allowMeetingDeletion_ = false;
    std::shared_ptr<SimpleTextFieldValueControllerCell> subjectCell_;
};
