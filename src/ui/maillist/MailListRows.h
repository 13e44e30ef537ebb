// The mail list's rows without a window: the key of each row's message or conversation (its object
// id, as the list adapter gives it) in the list's order, and the state the list keeps per row by that
// key, never by position:
//
// - the selected row: the one last seen selected (the tablet's pane shows its message, the message
//   screen's previous and next controls start from it);
// - the highlight: the row an edit began on while it was selected;
// - the swipe target: the row under the finger when a swipe began (its sheet acts on that message
//   even when new mail moved the rows meanwhile);
// - the Outbox messages handed to the outbox to delete (their deleted notice waits for their rows to
//   go).
//
// The list layer's changes arrive one by one as it reports them (an insertion at its new place, a
// deletion at its old one, a move); a reload takes the rows as they are, keeping each state whose
// row is still there. A deleted row takes its highlight and handed-over delete with it; the selection
// and the swipe target stay and name no row until it comes back. The removal says which states the
// row held, so that the list can follow a deleted selection. Positions are counted from 0, now. Main thread
// only.
#pragma once

#include "platform/foundation/IndexPath.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <optional>
#include <vector>

class MailListRows {
public:
    using Key = QString;
    // What a deleted row held.
    struct Removal {
        Key key;
        bool selected = false;
        bool highlighted = false;
        bool swipeTarget = false;
        bool deleteHandedOver = false;
    };

    // ---- The rows
    // The rows of each section as they are now. A highlight whose row is gone is dropped; the
    // selection and the swipe target stay; the Outbox messages handed over whose rows are gone are
    // returned (their deletes happened) and forgotten.
    std::vector<Key> reload(std::vector<std::vector<Key>> sections);
    // A row inserted at its new place (a section past the last is added).
    void insert(const fnd::IndexPath& at, const Key& key);
    // The row deleted at its old place, with what it held; nullopt when there is no such row.
    std::optional<Removal> remove(const fnd::IndexPath& at);
    // A row moved; its states go with it.
    void move(const fnd::IndexPath& from, const fnd::IndexPath& to);

    qsizetype sectionCount() const { return qsizetype(sections_.size()); }
    qsizetype rowCount(qsizetype section) const;
    // Empty for no such row.
    Key keyAt(const fnd::IndexPath& at) const;
    std::optional<fnd::IndexPath> indexPathOf(const Key& key) const;

    // ---- The states (an empty key: none)
    void select(const Key& key) { selected_ = key; }
    const Key& selected() const { return selected_; }
    std::optional<fnd::IndexPath> selectedIndexPath() const { return indexPathOf(selected_); }
    void highlight(const Key& key) { highlighted_ = key; }
    const Key& highlighted() const { return highlighted_; }
    std::optional<fnd::IndexPath> highlightedIndexPath() const { return indexPathOf(highlighted_); }
    void setSwipeTarget(const Key& key) { swipeTarget_ = key; }
    const Key& swipeTarget() const { return swipeTarget_; }
    // The swipe target (possibly naming no row now), which is then cleared.
    Key takeSwipeTarget();
    void noteDeleteHandedOver(const Key& key);
    bool isDeleteHandedOver(const Key& key) const { return handedOver_.contains(key); }

private:
    std::vector<std::vector<Key>> sections_;
    Key selected_;
    Key highlighted_;
    Key swipeTarget_;
    QSet<Key> handedOver_;
};
