// A recipient suggestion (entity "AutoSuggestListEntry"): an address the account has met, the name to
// show for it, how often the user sent to it, and the contacts that carry it. Learnt from contacts'
// addresses (on their save), from the senders of messages read from the server, from the recipients of
// queued messages and from directory results. An entry linked to a contact is that contact's: senders
// do not rename it, and it lives only as long as a contact refers to it.
//
// Every operation works in the account's context on its thread; none saves.
#pragma once

#include "store/_AutoSuggestListEntry.h"

class AutoSuggestListEntry : public _AutoSuggestListEntry {
public:
    using _AutoSuggestListEntry::_AutoSuggestListEntry;

    // Trimmed address; trimmed name, or the trimmed address when the name is blank.
    static std::shared_ptr<AutoSuggestListEntry>
    createWithEmailAddress(const QString& emailAddress, const QString& displayName,
                           const std::shared_ptr<TKExchangeAccount>& account);
    static std::shared_ptr<AutoSuggestListEntry>
    createWithEmailAddress(const QString& emailAddress, const QString& displayName,
                           const QByteArray& thumbnailData,
                           const std::shared_ptr<TKExchangeAccount>& account);
    // The account's entries whose address is one of `emailAddresses`, ignoring case; nullopt when the
    // fetch failed.
    static std::optional<std::vector<std::shared_ptr<AutoSuggestListEntry>>>
    findAllWithEmailAddresses(const QStringList& emailAddresses,
                              const std::shared_ptr<TKExchangeAccount>& account);
    // Learns the sender of a message (or the organiser of a meeting) read from the server.
    static void didReceiveMessageWithFromAddress(const QString& emailAddress, const QString& displayName,
                                                 const std::shared_ptr<TKExchangeAccount>& account);
    static std::shared_ptr<AutoSuggestListEntry>
    findOrInsertWithEmailAddress(const QString& emailAddress, const QString& displayName,
                                 const std::shared_ptr<TKExchangeAccount>& account);
    // The outbox's bookkeeping for one queued message: entries for new recipients, then every entry of
    // every recipient counts one more send.
    static void didQueueMessageToRecipients(const QList<QPair<QString, QString>>& recipients,
                                            const std::shared_ptr<TKExchangeAccount>& account);

    // The empty text for nil; the name also renews pinyinSearchName.
    void setDisplayName(const QString& value) override;
    void setEmailAddress(const QString& value) override;
    void updateWithDisplayName(const QString& displayName, const QByteArray& thumbnailData);
    QString getGroupSortName() const;
    // The stored title as it was; a changed title is stored for the next fetch.
    QString groupBy();
    bool isLinkedToContact() const;

    // Removes the contact from the link; an entry left without any contact link is deleted.
    void removeInverseEmail1Object(const std::shared_ptr<ManagedObjectContact>& contact) override;
    void removeInverseEmail2Object(const std::shared_ptr<ManagedObjectContact>& contact) override;
    void removeInverseEmail3Object(const std::shared_ptr<ManagedObjectContact>& contact) override;

private:
    void deleteWhenUnlinked();
};
