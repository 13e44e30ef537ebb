// The test host that plays the mail list for the message screen: a table of messages (one section)
// in a navigation controller; a tap on a row selects it and pushes the message screen with the
// previous and next control, as the mail list does. It is the screen's MessageListPosition (over a
// fixed set of messages, where the real list's rows would include every message of the folder).
#pragma once

#include "mail/MessageItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "store/TKExchangeAccount.h"
#include "ui/maillist/MailListRules.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/messageview/MessageUpDownSelector.h"
#include "ui/messageview/MessageViewController.h"

#include <memory>
#include <vector>

namespace messageviewtest {

// The table view's selected row is the only record of the current position: the class keeps no
// index of its own, so a tap and a step through the previous and next control both show up in
// currentIndex(). An instance must be owned by a shared_ptr, because a tap hands the host itself
// to the screen.
class MessageListHost : public ui::TableViewController, public MessageListPosition {
public:
    MessageListHost(std::vector<MessageItemPtr> messages, store::ManagedObjectContextPtr context,
                    std::shared_ptr<TKExchangeAccount> account, MessageViewServices services)
        : messages_(std::move(messages))
        , context_(std::move(context))
        , account_(std::move(account))
        , services_(std::move(services)) {}

    // Gives out the list itself, without telling the table about changes. Rows index it unchecked,
    // so a test that shortens it has to reload the table before rows or the selection are used
    // again.
    std::vector<MessageItemPtr>& messages() { return messages_; }
    const std::shared_ptr<MessageViewController>& shownScreen() const { return screen_; }
    MessageUpDownSelectorController* selector() const {
        return screen_ ? screen_->upDownSelector() : nullptr;
    }

    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override {
        return qsizetype(messages_.size());
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return 44.0;
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("message"));
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                       QStringLiteral("message"));
        // Set for reused cells too, which still carry the subject of an earlier row.
        cell->textLabel()->setText(messages_[size_t(path.row)]->subject());
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override {
        const auto& message = messages_[size_t(path.row)];
        // Each tap builds a new screen; MessageScreenDriver::open recognises a successful tap by
        // this pointer changing.
        screen_ = MessageViewController::createWithMessage(message, context_, account_, services_);
        // Set before the push, so the screen already knows its place in the list when it comes on.
        screen_->setListPosition(sharedAs<MessageListPosition>());
        if (auto* navigation = navigationController())
            navigation->pushViewController(screen_, false);
    }

    // Selects the row without animation or scrolling.
    void selectRowAtIndex(qsizetype index) {
        tableView()->selectRowAtIndexPath(ui::IndexPath::forRowInSection(index, 0), false,
                                          ui::TableViewScrollPosition::None);
    }
    std::shared_ptr<MessageItem> currentMessage() const override {
        const auto index = currentIndex();
        return index ? messages_[size_t(*index)] : nullptr;
    }
    std::optional<qsizetype> currentIndex() const override {
        // The cast is there because tableView() is not const; the selection is only read.
        const auto selected = const_cast<MessageListHost*>(this)->tableView()->indexPathForSelectedRow();
        return selected ? std::optional<qsizetype>(selected->row) : std::nullopt;
    }
    qsizetype count() const override { return qsizetype(messages_.size()); }
    // No selection counts as row 0, so both give false.
    bool hasPrevious() const override { return currentIndex().value_or(0) > 0; }
    bool hasNext() const override {
        const auto index = currentIndex();
        // With three messages, row 1 gives 2 < 3 and has a next one; row 2 gives 3 < 3 and has
        // none.
        return index && *index + 1 < count();
    }
    std::shared_ptr<MessageItem> selectPrevious() override { return step(-1); }
    std::shared_ptr<MessageItem> selectNext() override { return step(+1); }
    QString positionTitle() const override {
        const auto index = currentIndex();
        return index ? MailListRules::positionTitle(*index, count()) : QString();
    }

private:
    std::vector<MessageItemPtr> messages_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    MessageViewServices services_;
    std::shared_ptr<MessageItem> step(qsizetype by) {
        const auto index = currentIndex();
        // Stepping past either end, or with nothing selected, returns null and leaves the
        // selection as it was. The sum is signed, so row 0 with -1 is caught as -1.
        if (!index || *index + by < 0 || *index + by >= count())
            return nullptr;
        selectRowAtIndex(*index + by);
        // The index was read before the selection moved, so the step is added once; reading it
        // again here would skip a message.
        return messages_[size_t(*index + by)];
    }

    // Null until the first tap, and kept after the screen is popped, until the next tap replaces
    // it.
    std::shared_ptr<MessageViewController> screen_;
};

} // namespace messageviewtest
