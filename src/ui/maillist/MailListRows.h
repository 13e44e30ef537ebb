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
// Each state knows where its row is now. The list layer's changes arrive one by one as it reports
// them (an insertion at its new place, a deletion at its old one, a move), and move the states' rows
// with them; a reload finds each state's row anew by its key (after every change batch and fetch),
// so a state never drifts onto another message. A deleted row takes its highlight and handed-over
// delete with it; the selection and the swipe target stay and name no row until it comes back (a
// message read in the Unread view and marked unread again). The removal says which states the row
// held. Only the states' rows are followed, so a change costs nothing for a list of any length.
// Positions are counted from 0, now. Main thread only.
#pragma once

#include "platform/foundation/IndexPath.h"

#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

class MailListRows {
public:
    using Key = QString;
    using Place = std::optional<fnd::IndexPath>;
    // Where the row of a key is now (nullopt: no row has it).
    using Locate = std::function<Place(const Key& key)>;
    // What a deleted row held (no state: an empty key).
    struct Removal {
        Key key;
        bool selected = false;
        bool highlighted = false;
        bool swipeTarget = false;
        bool deleteHandedOver = false;
    };

    // ---- The list's changes
    // Finds each state's row anew. A highlight whose row is gone is dropped; the selection and the
    // swipe target stay; the Outbox messages handed over whose rows are gone are returned (their
    // deletes happened) and forgotten.
    std::vector<Key> reload(const Locate& locate);
    // A row inserted at its new place.
    void insert(const fnd::IndexPath& at);
    // The row deleted at its old place, with what it held.
    Removal remove(const fnd::IndexPath& at);
    // A row moved; its states go with it.
    void move(const fnd::IndexPath& from, const fnd::IndexPath& to);

    // ---- The states (an empty key: none), each given with its row's place now
    void select(const Key& key, const Place& at) { selected_ = {key, key.isEmpty() ? Place() : at}; }
    const Key& selected() const { return selected_.key; }
    const Place& selectedIndexPath() const { return selected_.at; }
    void highlight(const Key& key, const Place& at) { highlighted_ = {key, key.isEmpty() ? Place() : at}; }
    const Key& highlighted() const { return highlighted_.key; }
    const Place& highlightedIndexPath() const { return highlighted_.at; }
    void setSwipeTarget(const Key& key, const Place& at) {
        swipeTarget_ = {key, key.isEmpty() ? Place() : at};
    }
    const Key& swipeTarget() const { return swipeTarget_.key; }
    const Place& swipeTargetIndexPath() const { return swipeTarget_.at; }
    // The swipe target and its place (possibly none now), which is then cleared.
    std::pair<Key, Place> takeSwipeTarget();
    void noteDeleteHandedOver(const Key& key, const Place& at);
    bool isDeleteHandedOver(const Key& key) const;

private:
    struct Tracked {
        Key key;
        Place at;
    };
    template <class Visit> void forEach(Visit visit);

    Tracked selected_;
    Tracked highlighted_;
    Tracked swipeTarget_;
    std::vector<Tracked> handedOver_;
};
