// What the message screen's previous and next control needs of the list that opened the message:
// where the selected row is in its section, how to select another row of that section, and which
// message the list then reports as selected. The mail list implements it (its table and fetched
// results); the control holds it weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>

class MessageItem;

class MessageListSelection {
public:
    struct Position {
        // The selected row in its section, and the section's number of rows.
        qsizetype index = 0;
        qsizetype count = 0;
    };

    virtual ~MessageListSelection() = default;
    // Nothing while the list has no selected row.
    virtual std::optional<Position> selectedPosition() const = 0;
    // Selects the row at `index` of the selected row's section, without animation or scrolling.
    virtual void selectRowAtIndex(qsizetype index) = 0;
    // The message of the selected row (null when there is none).
    virtual std::shared_ptr<MessageItem> currentlySelectedMessage() const = 0;
};
