// The application-wide user settings as name/value text rows (entity "Settings"): booleans as
// "YES"/"NO", integers in decimal, strings as they are. A row is created with its setting's default
// the first time it is read or written.
//
// The generic reads and writes work in a worker context of their own on the calling thread and save
// at once; any thread may call them. The typed reads go through CachedSettings, so a value comes
// from the store once per process; the typed writes update the cache only when their save worked.
// Every save of a row asks SettingsLogger to rewrite the configuration file of the logged-on account.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "store/_Settings.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Settings : public _Settings {
public:
    using _Settings::_Settings;
    using SettingsPtr = std::shared_ptr<Settings>;

    // ---- Rows ----
    static SettingsPtr findSettingNamed(const QString& name, const store::ManagedObjectContextPtr& context);
    // The row refreshed from the store, else a new row with the setting's default, saved at once.
    static SettingsPtr findOrCreateSettingNamed(const QString& name,
                                                const store::ManagedObjectContextPtr& context);
    // The default text of a setting (null for settings without one).
    static QString defaultValueForSettingNamed(const QString& name);

    // ---- Generic access (a worker context each; writes answer whether the save worked) ----
    static bool setSettingWithNameToIntValue(const QString& name, qint64 value);
    static bool setSettingWithNameToBooleanValue(const QString& name, bool value);
    static bool setSettingWithNameToStringValue(const QString& name, const QString& value);
    static QString getStringValueForSettingWithName(const QString& name);
    static qint64 getIntegerValueForSettingWithName(const QString& name);
    static bool getBooleanValueForSettingWithName(const QString& name);

    // ---- Typed access ----
    static bool getPromptForDelete();
    static void setPromptForDelete(bool value);
    static bool OrganizeByThread();
    static void setOrganizeByThread(bool value);
    static bool autoDownloadAttachmentsOnWifi();
    static void setAutoDownloadAttachmentsOnWifi(bool value);
    static bool autoLoadInlineImages();
    static void setAutoLoadInlineImages(bool value);
    static bool autoSyncToLocalContacts();
    static void setAutoSyncToLocalContacts(bool value);
    // Negative values count up from the bottom of the main screen (see DisplayFacts).
    static qint32 sideMenuGrabTabPortraitBottom();
    static void setSideMenuGrabTabPortraitBottom(qint32 value);
    static qint32 sideMenuGrabTabLandscapeBottom();
    static void setSideMenuGrabTabLandscapeBottom(qint32 value);
    // Until the user chose, the locale decides (first name first unless it puts the last name first).
    static bool isContactsSortOrderFirstLast();
    static void setContactsSortOrderFirstLast(bool value);
    static bool isContactsDisplayOrderFirstLast();
    static void setContactsDisplayOrderFirstLast(bool value);
    // Operation codes: 1 delete, 2 move (to the folder of the matching move-folder id), 3 mark read.
    static qint32 messagePreviewSwipeUpOperation();
    static void setMessagePreviewSwipeUpFunction(qint32 code, const QString& folderId);
    static qint32 messagePreviewSwipeDownOperation();
    static void setMessagePreviewSwipeDownFunction(qint32 code, const QString& folderId);
    static QString messagePreviewSwipeUpMoveFolderId();
    static QString messagePreviewSwipeDownMoveFolderId();
    static bool messagePreviewTapToRead();
    static void setMessagePreviewTapToRead(bool value);
    static bool messagePreviewDoubleTapToFlag();
    static void setMessagePreviewDoubleTapToFlag(bool value);
    static QString lastSeenCalendarContext();
    static void setLastSeenCalendarContext(const QString& value);
    static bool weekNumberEnabled();
    static void setWeekNumberEnabled(bool value);
    static QString lastLanguageWhenContactsSaved();
    // Stores the user's first preferred language.
    static void setLastLanguageWhenContactsSaved();

    // ---- What the settings take from the screens ----
    // The facts of the display that some defaults depend on (the side-menu grab tab's position). The
    // layer that owns the screens hands them down: the application installs a provider at start.
    struct DisplayFacts {
        bool isPad = false;              // the tablet idiom; otherwise the phone's
        QSizeF screenSize{375.0, 667.0}; // the main screen, in points
    };
    using DisplayFactsProvider = std::function<DisplayFacts()>;
    // Called on every read that needs the facts, on the reading thread. An empty provider (the
    // start state) gives the default DisplayFacts: a phone of 375 x 667 points.
    static void setDisplayFactsProvider(DisplayFactsProvider provider);
    static bool hasDisplayFactsProvider();
    static DisplayFacts displayFacts();

    // Empties the cache (the settings import, before it writes through the generic writes).
    static void clearCachedSettings();
    // The configuration text of the logged-on account; empty when there is none.
    static QString description();
    // Asks the logger to rewrite the configuration file.
    static void writeSettingsToLogFile();

    void willSave() override;
};

// The typed settings read so far; an empty field has not been read yet. Thread-safe: each field is
// replaced whole.
class CachedSettings {
public:
    enum Field {
        cachedPromptForDelete,
        cachedOrganizeByThread,
        cachedAutoDownloadAttachmentsOnWifi,
        cachedAutoLoadInlineImages,
        cachedAutoSyncToLocalContacts,
        cachedSideMenuGrabTabPortraitBottom,
        cachedSideMenuGrabTabLandscapeBottom,
        cachedContactsSortOrderFirstLast,
        cachedContactsDisplayOrderFirstLast,
        cachedContactsSortOrderFirstLastByUser,
        cachedContactsDisplayOrderFirstLastByUser,
        cachedMessagePreviewSwipeUpFunction,
        cachedMessagePreviewSwipeDownFunction,
        cachedMessagePreviewSwipeUpMoveFolderId,
        cachedMessagePreviewSwipeDownMoveFolderId,
        cachedMessagePreviewTapToRead,
        cachedMessagePreviewDoubleTapToFlag,
        lastSeenCalendarContext,
        cachedCalendarWeekNumberEnabled,
        cachedLastLanguageWhenContactsSaved,
        kFieldCount
    };

    static CachedSettings& sharedInstance();

    // Numbers and booleans as qint64 / bool, strings as QString; invalid when empty.
    QVariant value(Field field) const;
    void setValue(Field field, const QVariant& value);
    void clearCachedSettings();

private:
    CachedSettings() = default;
    mutable std::mutex mutex_;
    QVariant fields_[kFieldCount];
};

// Writes the configuration text of the logged-on account to "TvnLog_MailConfiguration.txt" in the
// account's folder of the log folder, debounced: the write happens on a global queue a fixed delay
// (5.0 s) after the last request, whichever thread asked (the delay runs on the logger's own queue).
class SettingsLogger {
public:
    static SettingsLogger& sharedInstance();

    // Cancels a pending write and schedules one after the delay.
    void logMailConfigurationToFile();
    // Builds the text and writes the file, on a global queue.
    void logMailConfiguration();

    // Drops a scheduled write (a test ending, the process shutting down).
    void cancelPendingRequest();

    double debounceInterval() const;
    void setDebounceInterval(double seconds);

private:
    SettingsLogger() = default;
    mutable std::mutex mutex_;
    double interval_ = 5.0;
    fnd::DispatchWorkItem pending_;
    fnd::DispatchQueuePtr queue_;
};
