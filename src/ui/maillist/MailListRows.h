// The per-row state of the mail list, without a window, kept by the key of the row's message or
// conversation (its object id, as the list adapter gives it), never by position:
//
// - the selected row: the one last seen selected (the tablet's pane shows its message, the message
//   screen's previous and next controls start from it);
// - the highlight: the row an edit began on while it was selected;
// - the swipe target: the row under the finger when a swipe began (its sheet acts on that message
//   even when new mail moved the rows meanwhile);
// - the Outbox messages handed to the outbox to delete (their deleted notice waits for their rows to
//   go).
//
// The rows keep keys only; a state's row is found through the list's row identity when it is asked
// for (RowIdentity: the list adapter's index of its fetched results), so insertions, deletions and
// moves need no following, and the list's other row bookkeepers (the ticks of select mode, the open
// swipe) are given the same identity (identity()). A deleted row takes its highlight and handed-over
// delete with it (removed(), told by the row's key); the selection and the swipe target stay and
// name no row until it comes back (a message read in the Unread view and marked unread again). At
// the end of each change batch and fetch (listChanged()) a highlight whose row is gone is dropped
// and the handed-over deletes whose rows are gone are returned. Only the states' rows are looked up,
// and only when asked, so a change costs nothing for a list of any length. Positions are counted
// from 0, now. Main thread only.
#pragma once

#include "platform/foundation/IndexPath.h"
#include "ui/toolkit/RowIdentity.h"

#include <QtCore/QString>
#include <optional>
#include <utility>
#include <vector>

class MailListRows {
public:
    using Key = QString;
    using Place = std::optional<fnd::IndexPath>;
    // What a deleted row held (no state: an empty key).
    struct Removal {
        Key key;
        bool selected = false;
        bool highlighted = false;
        bool swipeTarget = false;
        bool deleteHandedOver = false;
    };

    explicit MailListRows(RowIdentity identity = {})
        : identity_(std::move(identity)) {}
    // The list's row identity (a list adapter made anew gives its own).
    void setIdentity(RowIdentity identity) { identity_ = std::move(identity); }
    const RowIdentity& identity() const { return identity_; }
    // The key of the row now at the place (empty: none).
    Key keyAt(const fnd::IndexPath& at) const { return identity_.keyAt(at); }

    // ---- The list's changes
    // A change batch ended, or the list was fetched: a highlight whose row is gone is dropped; the
    // Outbox messages handed over whose rows are gone are returned (their deletes happened) and
    // forgotten.
    std::vector<Key> listChanged();
    // The row of the key was deleted: what it held (its highlight and its handed-over delete go).
    Removal removed(const Key& key);

    // ---- The states (an empty key: none), each with its row's place now
    void select(const Key& key) { selected_ = key; }
    const Key& selected() const { return selected_; }
    Place selectedIndexPath() const { return identity_.find(selected_); }
    void highlight(const Key& key) { highlighted_ = key; }
    const Key& highlighted() const { return highlighted_; }
    Place highlightedIndexPath() const { return identity_.find(highlighted_); }
    void setSwipeTarget(const Key& key) { swipeTarget_ = key; }
    const Key& swipeTarget() const { return swipeTarget_; }
    Place swipeTargetIndexPath() const { return identity_.find(swipeTarget_); }
    // The swipe target and its place now (possibly none), which is then cleared.
    std::pair<Key, Place> takeSwipeTarget();
    void noteDeleteHandedOver(const Key& key);
    bool isDeleteHandedOver(const Key& key) const;

private:
    RowIdentity identity_;
    Key selected_;
    Key highlighted_;
    Key swipeTarget_;
    std::vector<Key> handedOver_;
};
