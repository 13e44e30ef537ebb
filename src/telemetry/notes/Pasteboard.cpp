/*
 * Keeps blobs of bytes by type, either on the desktop clipboard or as files in a folder, with
 * general_ choosing the branch in both setItem and dataForPasteboardType. A named object holds
 * nothing but its name, so two objects made with the same name, even in different processes, work
 * on the same folder. Caller-supplied names and types pass isAllowedName before they become part
 * of a path.
 */
#include "telemetry/notes/Pasteboard.h"

#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

using namespace Qt::StringLiterals;

Pasteboard::Pasteboard(QString name, bool general)
    : name_(std::move(name))
    , general_(general) {}

// Each name and type becomes one path component: "a/b" or ".." would lead out of the intended
// folder. The limit counts QString units, so 255 letters pass and 256 are refused.
bool Pasteboard::isAllowedName(const QString& name) {
    return !name.isEmpty() && name.size() <= 255 && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0)) && name != u"."_s && name != u".."_s;
}

QString Pasteboard::namedPasteboardsRoot() {
    // Read afresh at each call; a variable that is set but empty counts as unset.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = fnd::Paths::temporaryDirectory();
    return QDir(runtime).filePath(u"vesquor-pasteboards"_s);
}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
    return std::shared_ptr<Pasteboard>(new Pasteboard(QString::fromUtf16(kGeneralPasteboardName), true));
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithUniqueName() {
    return std::shared_ptr<Pasteboard>(new Pasteboard(fnd::createUuidString(), false));
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(const QString& name) {
    // Tested before the folder case, because this name would pass isAllowedName as well and end up
    // as an ordinary folder.
    if (name == QString::fromUtf16(kGeneralPasteboardName))
        return generalPasteboard();
    if (!isAllowedName(name))
        return nullptr;
    return std::shared_ptr<Pasteboard>(new Pasteboard(name, false));
}

QString Pasteboard::folder() const {
    return QDir(namedPasteboardsRoot()).filePath(name_);
}

bool Pasteboard::setItem(const QMap<QString, QByteArray>& representations) {
    // All types are checked before anything is replaced, so one refused type leaves the old
    // contents as they were.
    for (auto it = representations.cbegin(); it != representations.cend(); ++it)
        if (!isAllowedName(it.key()))
            return false;
    if (general_) {
        // The cast gives null without a QGuiApplication, as in a console process; the call then
        // returns false.
        auto* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::clipboard()
                              : nullptr;
        if (!clipboard)
            return false;
        // The clipboard takes ownership of this object, so it is not deleted here. Setting it
        // replaces the whole contents, hence one object for all types.
        auto* mime = new QMimeData;
        for (auto it = representations.cbegin(); it != representations.cend(); ++it)
            mime->setData(it.key(), it.value());
        clipboard->setMimeData(mime);
        return true;
    }
    if (!fnd::FileManager::createDirectory(namedPasteboardsRoot()).ok())
        return false;
    // Removing the old folder keeps types of the previous item from showing up beside the new
    // ones. The result is ignored because a first write has nothing to remove.
    const QString path = folder();
    (void)fnd::FileManager::removeItem(path);
    if (!fnd::FileManager::createDirectory(path).ok())
        return false;
    for (auto it = representations.cbegin(); it != representations.cend(); ++it)
        if (!fnd::FileManager::writeData(QDir(path).filePath(it.key()), it.value()).ok())
            return false;
    return true;
}

std::optional<QByteArray> Pasteboard::dataForPasteboardType(const QString& type) const {
    if (!isAllowedName(type))
        return std::nullopt;
    if (general_) {
        auto* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::clipboard()
                              : nullptr;
        const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
        // hasFormat tells a missing type from an empty one; data() returns an empty array for
        // both.
        if (!mime || !mime->hasFormat(type))
            return std::nullopt;
        return mime->data(type);
    }
    QFile file(QDir(folder()).filePath(type));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
