// One sync loop at a time per folder of a server's sync state.
//
// The server keeps one sync state per user, device and folder: two loops sending that folder's sync
// keys at once make it answer each the other's changes. The account's sync lock keeps the loops of
// one account apart; the loops of two accounts of the same server, user and device (an account a
// passed run just replaced, whose last request is still out, beside the account replacing it) are
// kept apart here. A loop claims its folders for its whole length: a loop asking for a folder another
// loop holds waits until that one ends, and then reads its sync keys from the store, as the other
// left them.
//
// A loop that waited may find nothing new, the one before it having fetched it: what a loop received
// is counted per folder (dataGenerations), so that a request can tell whether data came in for its
// folders from the moment it was made, by whichever loop fetched it.
//
// Thread-safe. The loops of one thread may nest (the sync lock is recursive): a thread's own claims
// never make it wait. A wait ends when the dispatch workers stop (the process ends), claimed or not.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class ActiveSyncEngine;

class ServerFolderClaims {
public:
    // The process's one registry.
    static ServerFolderClaims& shared();

    // The key of a folder of the engine's server sync state: its server address, user and device
    // (the request's query) and the folder's server id.
    static QStringList keysForFolders(const ActiveSyncEngine& engine, const QStringList& folderIds);

    // A claim on keys, released when destroyed or by release().
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { release(); }
        void release();
        // Whether the wait for the keys ended before they were claimed (the workers stop).
        bool isHeld() const { return owner_ != nullptr; }

    private:
        friend class ServerFolderClaims;
        ServerFolderClaims* owner_ = nullptr;
        QStringList keys_;
    };

    // Waits until no loop of another thread holds any of the keys, then claims them.
    Claim claim(const QStringList& keys);
    // Whether a loop of another thread holds one of the keys now.
    bool isHeldElsewhere(const QStringList& keys) const;
    // How many loops wait for a claim now.
    int waitingCount() const;

    // How often data came in for each key so far.
    std::vector<quint64> dataGenerations(const QStringList& keys) const;
    // A loop received data for the keys.
    void noteDataReceived(const QStringList& keys);
    // Whether data came in for one of the keys since `generations` were read for them.
    bool receivedSince(const QStringList& keys, const std::vector<quint64>& generations) const;

private:
    ServerFolderClaims();
    struct Holder {
        std::thread::id thread;
        int depth = 0;
    };
    bool heldElsewhereLocked(const QStringList& keys) const;
    void releaseKeys(const QStringList& keys);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<QString, Holder> holders_;
    std::map<QString, quint64> generations_;
    int waiting_ = 0;
};
