/*
 * Sorts one kind of conference into table sections and answers the chooser's questions about rows,
 * texts and the result of Save. setEntries fills one or two lists, and the other methods reach
 * them through listFor, which gives null for a section without a list. The difference between an
 * empty list and no list decides whether a section shows a placeholder or nothing.
 */
#include "ui/meetings/ExternalMeetingsListModel.h"

#include "meetings/PLNMeetingsController.h"
#include "platform/foundation/Bundle.h"

bool ExternalMeetingsListModel::isOnlineMeetings() const {
    return conferenceType_ == kConferenceTypeOnlineMeeting;
}

void ExternalMeetingsListModel::setEntries(
    const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& entries) {
    first_.clear();
    if (!isOnlineMeetings()) {
        if (entries)
            first_ = *entries;
        return;
    }
    // Created before the failure test, so a failed load of online meetings still leaves two empty
    // sections with a placeholder each.
    second_.emplace();
    if (!entries)
        return;
    for (const auto& entry : *entries) {
        const auto* meeting = dynamic_cast<const PLNExternalMeeting*>(entry.get());
        // An entry that is not a PLNExternalMeeting counts as not recurring and goes to the second
        // list.
        const bool recurring =
            meeting && meeting->meeting()->meetingType() == PLNResponseMeetingTypeRecurring;
        (recurring ? first_ : *second_).push_back(entry);
    }
}

const std::vector<std::shared_ptr<ExternalMeeting>>*
ExternalMeetingsListModel::listFor(qsizetype section) const {
    if (section == First)
        return &first_;
    if (section == Second && second_)
        return &*second_;
    return nullptr;
}

qsizetype ExternalMeetingsListModel::numberOfRows(qsizetype section) const {
    if (section == AddNew)
        return 1;
    const auto* list = listFor(section);
    if (!list)
        return 0;
    // An empty list takes one row for the placeholder: 0 entries give 1 row, 3 entries give 3.
    return list->empty() ? 1 : qsizetype(list->size());
}

ExternalMeetingsListModel::RowKind ExternalMeetingsListModel::kindAt(const ui::IndexPath& indexPath) const {
    if (indexPath.section == AddNew)
        return RowKind::AddNew;
    // An index outside the list also counts as a placeholder, so only Entry guarantees that
    // entryAt returns an entry; rowText relies on this.
    return entryAt(indexPath) ? RowKind::Entry : RowKind::Placeholder;
}

std::shared_ptr<ExternalMeeting> ExternalMeetingsListModel::entryAt(const ui::IndexPath& indexPath) const {
    const auto* list = listFor(indexPath.section);
    if (!list || indexPath.row < 0 || indexPath.row >= qsizetype(list->size()))
        return nullptr;
    return (*list)[std::size_t(indexPath.row)];
}

QString ExternalMeetingsListModel::labelFor(const ExternalMeeting& entry) {
    const QString text = entry.labelText();
    return text.isEmpty() ? fnd::localized(u"(No subject)") : text;
}

QString ExternalMeetingsListModel::rowText(const ui::IndexPath& indexPath) const {
    switch (kindAt(indexPath)) {
    case RowKind::AddNew:
        return fnd::localized(u"Add New");
    case RowKind::Placeholder:
        return fnd::localized(u"No scheduled meetings");
    case RowKind::Entry:
        break;
    }
    return labelFor(*entryAt(indexPath));
}

QString ExternalMeetingsListModel::sectionTitle(qsizetype section) const {
    if (section == First)
        return isOnlineMeetings() ? fnd::localized(u"RECURRING MEETINGS") : fnd::localized(u"MEETINGS");
    if (section == Second && isOnlineMeetings())
        return fnd::localized(u"SCHEDULED MEETINGS");
    return {};
}

std::optional<ui::IndexPath> ExternalMeetingsListModel::indexPathForKey(const QString& key) const {
    for (const qsizetype section : {qsizetype(First), qsizetype(Second)}) {
        const auto* list = listFor(section);
        if (!list)
            continue;
        for (std::size_t row = 0; row < list->size(); ++row)
            if ((*list)[row]->matchKey(key))
                return ui::IndexPath{section, qsizetype(row)};
    }
    return std::nullopt;
}

ExternalMeetingsListModel::SaveResult
ExternalMeetingsListModel::saveResult(const std::optional<ui::IndexPath>& selected,
                                      const QString& currentType) const {
    const QString type = QString::number(conferenceType_);
    SaveResult result;
    // "Add New" and the placeholder both return the default result, Leave. Only an absent
    // selection can lead to Clear.
    if (selected && selected->section == AddNew)
        return result;
    if (selected) {
        if (const auto entry = entryAt(*selected)) {
            result.action = SaveAction::Set;
            result.data = {type, entry->idKey(), labelFor(*entry), entry->invite()};
        }
        return result;
    }
    // For a model of type 2, a current type of "2" is cleared and "1" is left alone.
    if (currentType == type)
        result.action = SaveAction::Clear;
    return result;
}
