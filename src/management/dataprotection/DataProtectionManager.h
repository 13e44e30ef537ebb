// The protection class of every file the application writes, chosen by the kind of file and the
// policy "requireDataProtection" (read on every call), and the check of a written file (class
// methods only).
//
// Required: the store, attachments being downloaded and the settings, background-sync, policy and
// power-state logs get complete-unless-open protection, every other kind complete protection, and
// a value outside the sixteen kinds none. Not required: every file gets complete-until-first-user-
// authentication protection. Writers pass the class to fnd::FileManager::writeData.
#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <optional>

enum FileCategory : int {
    FileCategoryPersistentStore = 0,
    FileCategoryDownloadedAttachmentPreDownload = 1,
    FileCategoryDownloadedAttachment = 2,
    FileCategoryImageFromCameraOrCameraRoll = 3,
    FileCategoryPastedImage = 4,
    FileCategoryOutboxRfc2822 = 5,
    FileCategoryUnObfuscatedOpenInAttachment = 6,
    FileCategorySettingsLogFile = 7,
    FileCategoryBackgroundSyncLogFile = 8,
    FileCategoryActiveSyncPolicyLogFile = 9,
    FileCategoryClonedAttachment = 10,
    FileCategoryInboundAttachment = 11,
    FileCategoryOutgoingLogFile = 12,
    FileCategoryPowerStateLogFile = 13,
    FileCategoryExtractedZipFileItem = 14,
    FileCategoryVCardAttachment = 15,
};

// The platform's data-writing options, as a bit set.
enum DataWritingOptions : unsigned {
    DataWritingAtomic = 1,
    DataWritingFileProtectionComplete = 0x20000000,
    DataWritingFileProtectionCompleteUnlessOpen = 0x30000000,
};

class DataProtectionManager {
public:
    // The class for the file's protection attribute; nullopt when protection is required and the
    // category is unknown. Logged at level 5.
    static std::optional<fnd::FileProtection> defaultFileProtectionValueForFileCategory(int fileCategory);
    static unsigned dataWritingOptionsForFileCategory(int fileCategory);
    // The class of the mail store's files.
    static fnd::FileProtection persistentStoreFileProtectionKey();
    // Compares the file's protection class with the expected one and logs the outcome.
    static void assertValidDataProtectionOnFileWithURL(const fnd::Url& url, int fileCategory);
    static void assertValidDataProtectionOnFileWithPath(const QString& path, int fileCategory);
    // "FileCategoryPersistentStore" ... "FileCategoryVCardAttachment"; null for any other value.
    static QString descriptionForFileCategory(int fileCategory);
};
