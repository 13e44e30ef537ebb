// The test host that plays the mail list for the message screen: a table of messages (one section)
// in a navigation controller; a tap on a row selects it and pushes the message screen with the
// previous and next control, as the mail list does. It is the control's MessageListSelection.
#pragma once

#include "mail/MessageItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "store/TKExchangeAccount.h"
#include "ui/messageview/MessageListSelection.h"
#include "ui/messageview/MessageUpDownSelector.h"
#include "ui/messageview/MessageViewController.h"

#include <memory>
#include <vector>

namespace messageviewtest {

class MessageListHost : public ui::TableViewController, public MessageListSelection {
public:
    MessageListHost(std::vector<MessageItemPtr> messages, store::ManagedObjectContextPtr context,
                    std::shared_ptr<TKExchangeAccount> account, MessageViewServices services)
        : messages_(std::move(messages))
        , context_(std::move(context))
        , account_(std::move(account))
        , services_(std::move(services)) {}

    std::vector<MessageItemPtr>& messages() { return messages_; }
    const std::shared_ptr<MessageViewController>& shownScreen() const { return screen_; }
    const std::shared_ptr<MessageUpDownSelectorController>& selector() const { return selector_; }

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
        cell->textLabel()->setText(messages_[size_t(path.row)]->subject());
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override {
        const auto& message = messages_[size_t(path.row)];
        screen_ = MessageViewController::createWithMessage(message, context_, account_, services_);
        selector_ = std::make_shared<MessageUpDownSelectorController>();
        selector_->setMessageFolderViewController(weakAs<MessageListSelection>());
        selector_->setMessageViewController(screen_);
        selector_->updateMessageTitleWithIndex(path.row, qsizetype(messages_.size()));
        if (auto* navigation = navigationController())
            navigation->pushViewController(screen_, false);
    }

    std::optional<Position> selectedPosition() const override {
        const auto selected = const_cast<MessageListHost*>(this)->tableView()->indexPathForSelectedRow();
        if (!selected)
            return std::nullopt;
        return Position{selected->row, qsizetype(messages_.size())};
    }
    void selectRowAtIndex(qsizetype index) override {
        tableView()->selectRowAtIndexPath(ui::IndexPath::forRowInSection(index, 0), false,
                                          ui::TableViewScrollPosition::None);
    }
    std::shared_ptr<MessageItem> currentlySelectedMessage() const override {
        const auto selected = selectedPosition();
        return selected ? messages_[size_t(selected->index)] : nullptr;
    }

private:
    std::vector<MessageItemPtr> messages_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    MessageViewServices services_;
    std::shared_ptr<MessageViewController> screen_;
    std::shared_ptr<MessageUpDownSelectorController> selector_;
};

} // namespace messageviewtest
