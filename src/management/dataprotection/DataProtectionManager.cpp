/*
 * Turns a file category and the current policy into a protection class, in two forms: the file
 * attribute and the bit set of writing options. Both forms use the same two category helpers, so
 * they agree on which kinds get the weaker class while protection is required. The check of a
 * written file takes its expectation from the attribute form and only logs, so a mismatch never
 * stops the caller. No state is kept, so a file written before a policy change can be logged as
 * mismatched after it.
 */
#include "management/dataprotection/DataProtectionManager.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Device.h"

#include <array>

namespace {

// Indexed by the FileCategory value, so the order must follow the enum: 7 gives
// "FileCategorySettingsLogFile". The array size is also the upper limit of isKnown, so a new
// category has to be added here before it gets a class under the policy.
constexpr std::array<const char16_t*, 16> kCategoryNames = {
    u"FileCategoryPersistentStore",
    u"FileCategoryDownloadedAttachmentPreDownload",
    u"FileCategoryDownloadedAttachment",
    u"FileCategoryImageFromCameraOrCameraRoll",
    u"FileCategoryPastedImage",
    u"FileCategoryOutboxRfc2822",
    u"FileCategoryUnObfuscatedOpenInAttachment",
    u"FileCategorySettingsLogFile",
    u"FileCategoryBackgroundSyncLogFile",
    u"FileCategoryActiveSyncPolicyLogFile",
    u"FileCategoryClonedAttachment",
    u"FileCategoryInboundAttachment",
    u"FileCategoryOutgoingLogFile",
    u"FileCategoryPowerStateLogFile",
    u"FileCategoryExtractedZipFileItem",
    u"FileCategoryVCardAttachment",
};

// Guards the array index, as categories arrive as plain int: 0 to 15 pass, -1 and 16 do not.
bool isKnown(int category) {
    return category >= 0 && category < static_cast<int>(kCategoryNames.size());
}

// Complete-unless-open lets a file that is already open be used after the device locks, which
// complete protection does not. The default branch also takes unknown values, so callers test
// isKnown first.
bool usesCompleteUnlessOpen(int category) {
    switch (category) {
    case FileCategoryPersistentStore:
    case FileCategoryDownloadedAttachmentPreDownload:
    case FileCategorySettingsLogFile:
    case FileCategoryBackgroundSyncLogFile:
    case FileCategoryActiveSyncPolicyLogFile:
    case FileCategoryPowerStateLogFile:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<fnd::FileProtection>
DataProtectionManager::defaultFileProtectionValueForFileCategory(int fileCategory) {
    const QString name = descriptionForFileCategory(fileCategory);
    if (ZulManager::isDataProtectionRequired()) {
        // Stays empty for an unknown category; the result is still logged, with a null name.
        std::optional<fnd::FileProtection> value;
        if (isKnown(fileCategory))
            value = usesCompleteUnlessOpen(fileCategory) ? fnd::FileProtection::CompleteUnlessOpen
                                                         : fnd::FileProtection::Complete;
        TVN_LOG(TVNLOG_DETAIL, u"TekuMail data protection enabled - returning %@ for fileCategory = %@",
                fnd::fileProtectionName(value), name);
        return value;
    }
    const auto value = fnd::FileProtection::CompleteUntilFirstUserAuthentication;
    TVN_LOG(TVNLOG_DETAIL, u"TekuMail data protection not enabled - returning %@ for fileCategory = %@",
            fnd::fileProtectionName(value), name);
    return value;
}

// Without the policy, or for an unknown category, the result is 1, atomic writing with no class.
// With it, category 0 gives 0x30000001 and category 2 gives 0x20000001. The larger class value
// contains the bit of the smaller one, so telling them apart takes a comparison of both bits, not
// a test of one.
unsigned DataProtectionManager::dataWritingOptionsForFileCategory(int fileCategory) {
    if (!ZulManager::isDataProtectionRequired() || !isKnown(fileCategory))
        return DataWritingAtomic;
    return DataWritingAtomic |
           (usesCompleteUnlessOpen(fileCategory) ? DataWritingFileProtectionCompleteUnlessOpen
                                                 : DataWritingFileProtectionComplete);
}

// Must stay equal to what defaultFileProtectionValueForFileCategory gives for
// FileCategoryPersistentStore, or the check of a store file would log a mismatch. No optional is
// needed because that category is known.
fnd::FileProtection DataProtectionManager::persistentStoreFileProtectionKey() {
    return ZulManager::isDataProtectionRequired() ? fnd::FileProtection::CompleteUnlessOpen
                                                  : fnd::FileProtection::CompleteUntilFirstUserAuthentication;
}

void DataProtectionManager::assertValidDataProtectionOnFileWithURL(const fnd::Url& url, int fileCategory) {
    if (fnd::Device::isSimulator())
        return;
    const QString& text = url.absoluteString();
    auto attributes = fnd::FileManager::attributesOfItem(url.path());
    // A URL that is not a file URL ends here even if its path happens to name a readable item.
    if (!url.isFileUrl() || !attributes.ok()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get attributes of item at URL %@", text);
        return;
    }
    const auto expected = defaultFileProtectionValueForFileCategory(fileCategory);
    const auto found = attributes->protection;
    // The test for an empty expectation comes first because two empty values compare equal; an
    // unknown category under the policy is thus logged as a mismatch even when the file has no
    // class.
    if (!expected || expected != found)
        TVN_LOG(TVNLOG_ERROR, u"Mismatched data protection key for item with URL %@, expected=%@, found=%@",
                text, fnd::fileProtectionName(expected), fnd::fileProtectionName(found));
    if (found && found == expected)
        TVN_LOG(TVNLOG_DETAIL, u"Data protection for item with URL %@ matches expected value of %@", text,
                fnd::fileProtectionName(expected));
}

void DataProtectionManager::assertValidDataProtectionOnFileWithPath(const QString& path, int fileCategory) {
    if (fnd::Device::isSimulator())
        return;
    assertValidDataProtectionOnFileWithURL(fnd::Url::fromFilePath(path), fileCategory);
}

QString DataProtectionManager::descriptionForFileCategory(int fileCategory) {
    return isKnown(fileCategory) ? QString::fromUtf16(kCategoryNames[static_cast<size_t>(fileCategory)])
                                 : QString();
}
