#include "activesync/commands/FolderClientChanges.h"

#include "logging/TvnLog.h"

namespace ClientChangeCut {

std::optional<CutPoint> findCut(std::initializer_list<qsizetype> counts, quint64 maximum,
                                std::initializer_list<const char16_t*> logLines) {
    quint64 total = 0;
    qsizetype index = 0;
    for (const qsizetype count : counts) {
        const quint64 size = static_cast<quint64>(count);
        if (total + size > maximum) {
            const qsizetype line = index;
            if (line < static_cast<qsizetype>(logLines.size())) {
                if (const char16_t* text = logLines.begin()[line])
                    TVN_LOG(TVNLOG_INFO, QStringView(text));
            }
            return CutPoint{index, static_cast<qsizetype>(maximum - total)};
        }
        total += size;
        ++index;
    }
    return std::nullopt;
}

std::optional<CutPoint> findCalendarCut(std::initializer_list<qsizetype> counts, quint64 maximum) {
    return findCut(counts, maximum,
                   {u"Truncating calendar sync request at editedMeetings",
                    u"Truncating calendar sync request at editedExceptions",
                    u"Truncating calendar sync request at addedMeetings",
                    u"Truncating calendar sync request at deletableMeetings",
                    u"Truncating calendar sync request at deletebleOccurrences"});
}

std::optional<CutPoint> findContactsCut(std::initializer_list<qsizetype> counts, quint64 maximum) {
    return findCut(counts, maximum,
                   {nullptr, u"Truncating sync request at deleted contacts",
                    u"Truncating sync request at changed contacts"});
}

} // namespace ClientChangeCut

EmailFolderClientChanges::EmailFolderClientChanges(QStringList markedAsReadItems,
                                                   QStringList markedAsUnreadItems,
                                                   QList<FlagForFollowup> flagForFollowupItems,
                                                   QStringList flagClearedItems, QStringList deletedItems)
    : markedAsReadServerIds_(std::move(markedAsReadItems))
    , markedAsUnreadServerIds_(std::move(markedAsUnreadItems))
    , flagForFollowupServerIds_(std::move(flagForFollowupItems))
    , flagClearedServerIds_(std::move(flagClearedItems))
    , deletedServerIds_(std::move(deletedItems)) {}

bool EmailFolderClientChanges::hasChanges() const {
    return !markedAsReadServerIds_.isEmpty() || !markedAsUnreadServerIds_.isEmpty() ||
           !flagForFollowupServerIds_.isEmpty() || !flagClearedServerIds_.isEmpty() ||
           !deletedServerIds_.isEmpty();
}

bool EmailFolderClientChanges::limitChangesToMaximumCount(quint64 maximum) {
    const auto cut = ClientChangeCut::findCut(
        {markedAsReadServerIds_.size(), markedAsUnreadServerIds_.size(), flagForFollowupServerIds_.size(),
         flagClearedServerIds_.size(), deletedServerIds_.size()},
        maximum,
        {u"Truncating request at markAsRead", u"Truncating request at markAsUnread",
         u"Truncating request at flagForFollowUp", u"Truncating request at flagCleared",
         u"Truncating request in deleted"});
    if (!cut)
        return false;
    ClientChangeCut::apply(markedAsReadServerIds_, 0, *cut);
    ClientChangeCut::apply(markedAsUnreadServerIds_, 1, *cut);
    ClientChangeCut::apply(flagForFollowupServerIds_, 2, *cut);
    ClientChangeCut::apply(flagClearedServerIds_, 3, *cut);
    ClientChangeCut::apply(deletedServerIds_, 4, *cut);
    return true;
}
