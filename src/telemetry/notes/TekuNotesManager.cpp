/*
 * Passes text to the notes application through a pasteboard and a URL. createNoteUsingText first
 * makes sure that a receiver is installed, then builds and archives the package;
 * preparePasteBoardandURL stores the bytes and returns the URL that tells where they lie. Opening
 * comes last, since the URL carries only the pasteboard's name and not the text.
 */
#include "telemetry/notes/TekuNotesManager.h"

#include "platform/foundation/Codec.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UrlOpener.h"
#include "telemetry/notes/Pasteboard.h"
#include "telemetry/notes/TNNotesSharingPackage.h"

using namespace Qt::StringLiterals;

namespace {

bool canOpenScheme(const QString& scheme) {
    const auto url = fnd::Url::fromString(scheme + u":"_s);
    return url && fnd::UrlOpener::canOpenUrl(*url);
}

// Only the part before the first dot counts: "9.3" gives 9 and false, "10.0" gives 10 and true.
// Text that is no number gives 0, so false.
bool isSystemVersion10OrLater() {
    return fnd::Device::systemVersion().section(u'.', 0, 0).toInt() >= 10;
}

} // namespace

namespace TekuNotesManager {

bool isExCompatibleTekuNotesInstalled() {
    return canOpenScheme(u"tvnnotesex"_s);
}

bool isLegacyTekuNotesInstalled() {
    return canOpenScheme(u"tvnnotes"_s);
}

bool isTekuNotesInstalled() {
    return isExCompatibleTekuNotesInstalled() || isLegacyTekuNotesInstalled();
}

std::optional<fnd::Url> getURLUsingPasteBoardNameAndScheme(const QString& name, const QString& scheme) {
    return fnd::Url::fromString(u"%1://?%2#%3"_s.arg(scheme, u"kTNPasteboardNameQuery"_s, name));
}

std::optional<fnd::Url> preparePasteBoardandURL(const QByteArray& data) {
    auto pasteboard =
        isSystemVersion10OrLater() ? Pasteboard::generalPasteboard() : Pasteboard::pasteboardWithUniqueName();
    // Asked first, so the newer application gets the data when both are installed.
    if (isExCompatibleTekuNotesInstalled()) {
        const QString item = fnd::createUuidString();
        if (!pasteboard->setItem({{item, data}}))
            return std::nullopt;
        // The name sits in a query value here, where a bare "&" would end it.
        const QString name = QString::fromLatin1(QUrl::toPercentEncoding(pasteboard->name()));
        // A single arg() call fills all places in one pass, so "%26" from an encoded name is not
        // taken for a place marker.
        return fnd::Url::fromString(u"tvnnotesex://kSendDataAction?%1=%2&%3=%4"_s.arg(
            u"pasteboardname"_s, name, u"pasteboarditemname"_s, item));
    }
    if (!data.isEmpty())
        pasteboard->setData(data, QString::fromUtf16(kTNNoteDataPackageDataUTI));
    return getURLUsingPasteBoardNameAndScheme(pasteboard->name(), u"tvnnotes"_s);
}

bool createNoteUsingText(const QString& text, bool createNewNote) {
    if (!isTekuNotesInstalled())
        return false;
    TNNotesSharingPackage package;
    package.bodyHTML = text;
    package.opType =
        createNewNote ? TNNotesSharingPackage::kOpTypeNewNote : TNNotesSharingPackage::kOpTypeAppendToNote;
    const auto returnUrl = getURLUsingPasteBoardNameAndScheme(QString(), u"tvnmailex"_s);
    package.returnURL = returnUrl ? returnUrl->absoluteString() : QString();
    const auto archive = package.dataRepresentation();
    const auto url = preparePasteBoardandURL(archive.value_or(QByteArray()));
    return url && fnd::UrlOpener::openUrl(*url);
}

bool flipToTekuNotesCreatingNewNoteWithText(const QString& text) {
    return createNoteUsingText(text, true);
}

bool flipToTekuNotesAppendingToExistingNoteWithText(const QString& text) {
    return createNoteUsingText(text, false);
}

} // namespace TekuNotesManager
