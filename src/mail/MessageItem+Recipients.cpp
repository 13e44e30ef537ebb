// MessageItem(Recipients) and MessageItem(DisplayNames): the recipient lists of the message and of
// replies to it, and the names a list row shows.
#include "logging/TvnLog.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "util/StringMailUtils.h"

#include <QtCore/QSet>

using namespace Qt::StringLiterals;

namespace {

using AddressList = MessageItem::Addresses;

// Tells the addresses a list keeps once: those with an address, the first of each (ignoring case).
class FirstOfEachAddress {
public:
    // A list of one needs no record of what it kept.
    explicit FirstOfEachAddress(size_t count)
        : single_(count == 1) {}
    // Asking changes the filter: a kept address is recorded and refused the next time, so one
    // filter serves one pass over the entries.
    bool keeps(const MessageEmailAddress& address) {
        const QString trimmed = address.emailAddress().trimmed();
        // The blank check runs before the shortcut for a single entry, so a list whose one entry
        // has no address still comes out empty.
        if (trimmed.isEmpty())
            return false;
        // With one entry in total nothing can repeat. This holds only if the count given to the
        // constructor covers every entry that will be asked about.
        if (single_)
            return true;
        // Trimming and lower-casing apply to the key alone; the address object that is kept
        // retains its own spelling.
        const QString key = trimmed.toLower();
        if (seen_.contains(key))
            return false;
        seen_.insert(key);
        return true;
    }

private:
    bool single_;
    // Trimmed, lower-case addresses kept so far; it stays empty when single_ is set.
    QSet<QString> seen_;
};

// The list without entries lacking an address and without repeated addresses, first kept, order
// kept.
AddressList withoutRepeatedAddresses(const AddressList& addresses) {
    FirstOfEachAddress filter(addresses.size());
    AddressList result;
    for (const auto& address : addresses) {
        if (filter.keeps(*address))
            result.push_back(address);
    }
    return result;
}

// The list without invalid addresses and without the account's own.
AddressList withoutOwnAndInvalidAddresses(const AddressList& addresses,
                                          const std::shared_ptr<TKExchangeAccount>& account) {
    AddressList result;
    for (const auto& address : addresses) {
        const QString text = address->emailAddress();
        if (!StringMailUtils::isValidEmailAddress(text))
            continue;
        // Without an account no address can be recognised as the user's own, so valid ones all
        // stay.
        if (account && account->isAssociatedWithSMTPAddress(text))
            continue;
        result.push_back(address);
    }
    return result;
}

void append(AddressList& to, const AddressList& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

MessageItem::Addresses MessageItem::uniqueRecipients() const {
    AddressList all;
    // The visitor receives plain managed objects. The cast back is unchecked and relies on the
    // three recipient relations holding only MessageEmailAddress objects.
    forEachUniqueRecipient([&all](const store::ManagedObjectPtr& address) {
        all.push_back(std::static_pointer_cast<MessageEmailAddress>(address));
    });
    return all;
}

void MessageItem::forEachUniqueRecipient(
    const std::function<void(const store::ManagedObjectPtr&)>& visit) const {
    // Read from the lists as they are held, not copied into one list.
    const std::vector<store::ManagedObjectPtr> lists[] = {toManyValue(kIndex_toRecipients),
                                                          toManyValue(kIndex_ccRecipients),
                                                          toManyValue(kIndex_bccRecipients)};
    // One filter spans the three lists, so an address in both To and Cc is visited only as a To
    // recipient. The count must be the sum: with one To and one Cc entry it is 2, and the filter
    // keeps its record. Passing the size of a single list could switch that record off.
    FirstOfEachAddress filter(lists[0].size() + lists[1].size() + lists[2].size());
    for (const auto& list : lists) {
        for (const auto& object : list) {
            if (filter.keeps(static_cast<const MessageEmailAddress&>(*object)))
                visit(object);
        }
    }
}

MessageItem::Addresses MessageItem::recipientsOfType(int recipientType, int forMessageType) const {
    AddressList result;
    const auto account = exchangeAccount();
    const auto type = parentFolderType();
    const bool sentByUs = type == FolderTypeSentItems || type == FolderTypeDrafts || type == FolderTypeOutbox;
    // Whom a reply goes to: the reply-to addresses, else the sender.
    AddressList replyTo = replyToRecipients();
    // Reply-to addresses replace the sender rather than adding to it; from() is used only when
    // there are none.
    if (replyTo.empty() && from())
        replyTo.push_back(from());

    switch (forMessageType) {
    // Takes over the message's own lists as stored, so the account's own address is not removed
    // here as it is for replies.
    case ComposeMessageTypeNewFromContent:
        result = recipientType == 0   ? toRecipients()
                 : recipientType == 1 ? ccRecipients()
                 : recipientType == 2 ? bccRecipients()
                                      : AddressList();
        break;
    case ComposeMessageTypeReply:
        // A reply fills only To; asking for Cc or Bcc gives an empty list. Replying to a message
        // in Sent Items, Drafts or the Outbox goes to its recipients again, since its sender is
        // the account itself.
        if (recipientType == 0)
            result = withoutOwnAndInvalidAddresses(sentByUs ? toRecipients() : replyTo, account);
        break;
    case ComposeMessageTypeReplyAll:
        if (recipientType == 0) {
            // The reply-to addresses go in front of the To recipients. If the sender also appears
            // in To, removing repeats later keeps the front entry, so the sender stays first.
            AddressList to = sentByUs ? AddressList() : replyTo;
            append(to, toRecipients());
            result = withoutOwnAndInvalidAddresses(to, account);
        } else if (recipientType == 1) {
            // Each call looks at one recipient type, so an address in both To and Cc is returned
            // by both calls.
            result = withoutOwnAndInvalidAddresses(ccRecipients(), account);
        } else if (recipientType == 2 && sentByUs) {
            result = withoutOwnAndInvalidAddresses(bccRecipients(), account);
        }
        break;
    default: // a forward starts without recipients
        break;
    }
    // A result of one entry is returned untouched. From two entries on, repeats are dropped, and
    // so are entries without an address.
    if (result.size() > 1)
        result = withoutRepeatedAddresses(result);
    return result;
}

void MessageItem::populateToRecipientsFromCalendarItem(const store::ManagedObjectID& calendarItem) {
    MailModelServices::calendar().populateToRecipientsFromCalendarItem(*this, calendarItem);
}

void MessageItem::replaceRecipients(int recipientType, const Addresses& addresses) {
    const auto context = managedObjectContext();
    Addresses old;
    switch (recipientType) {
    case MessageRecipientTypeTo:
        // The old list must be read before the setter runs, because afterwards the message only
        // knows the new one.
        old = toRecipients();
        setToRecipients(addresses);
        break;
    case MessageRecipientTypeCc:
        old = ccRecipients();
        setCcRecipients(addresses);
        break;
    case MessageRecipientTypeReplyTo:
        old = replyToRecipients();
        setReplyToRecipients(addresses);
        break;
    case MessageRecipientTypeFrom:
        if (const auto previous = from())
            old.push_back(previous);
        // The sender is a single object, so only the first address is used; an empty list clears
        // it.
        setFrom(addresses.empty() ? nullptr : addresses.front());
        break;
    default:
        return;
    }
    // Without a context the new recipients are set, but the old objects are not deleted.
    if (!context)
        return;
    for (const auto& address : old) {
        // This compares object pointers, not address text. An old object that is also in the new
        // list survives, while one replaced by a new object with the same address is deleted.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            context->deleteObject(address);
    }
}

QString MessageItem::populateMessageRecipientInformationFromActiveSync(
    const QString& addressList, int recipientType, const store::ManagedObjectContextPtr& context) {
    if (QStringView(addressList).trimmed().isEmpty())
        return {};
    QList<EasRecipient> recipients = StringMailUtils::recipientsFromRfc822AddressString(addressList);
    // Entries without an "@", such as a bare name, are dropped. If none remains, the stored
    // recipients are left as they were.
    recipients.removeIf(
        [](const EasRecipient& recipient) { return !recipient.emailAddress().contains(u'@'); });
    if (recipients.isEmpty())
        return {};
    // The names joined by ", " (a single name is the text itself).
    QString names = recipients.constFirst().displayName();
    for (qsizetype i = 1; i < recipients.size(); ++i)
        names += u", "_s + recipients.at(i).displayName();
    // Leaves before any address object is created, because replaceRecipients has no case for Bcc
    // and would leave such objects in the context unattached.
    if (recipientType == MessageRecipientTypeBcc)
        return names;
    Addresses addresses;
    for (const EasRecipient& recipient : recipients) {
        // One object is enough for the sender, yet the returned text still names every parsed
        // entry.
        if (recipientType == MessageRecipientTypeFrom && !addresses.empty())
            break;
        if (auto address = MessageEmailAddress::createWithContext(context, recipient.emailAddress(),
                                                                  recipient.displayName()))
            addresses.push_back(address);
    }
    replaceRecipients(recipientType, addresses);
    return names;
}

// ---- MessageItem(DisplayNames) ----

QStringList MessageItem::folderDependentUniqueDisplayNames() const {
    QStringList names;
    const auto type = parentFolderType();
    if (type == FolderTypeSentItems || type == FolderTypeOutbox || type == FolderTypeDrafts) {
        for (const auto& address : uniqueRecipients()) {
            const QString name = address->nameOrAddress();
            // uniqueRecipients compares addresses, this check compares names: two addresses with
            // the same display name are listed once. Case matters here.
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
        return names;
    }
    if (const auto sender = from()) {
        const QString name = sender->nameOrAddress();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString MessageItem::fromDisplayText() const {
    if (const auto sender = from()) {
        const QString name = sender->nameOrAddress();
        if (!name.isEmpty())
            return name;
    }
    // Also reached when there is a sender whose nameOrAddress is empty. Only the first reply-to
    // entry is used, and its address rather than its name.
    const auto replyTo = replyToRecipients();
    if (!replyTo.empty())
        return replyTo.front()->emailAddress();
    return u""_s;
}
