// Pasteboards shared with other applications.
//
// - The general pasteboard is the desktop clipboard (QClipboard): each type is a custom format of
//   its MIME data. It needs the GUI application object.
// - Named pasteboards are folders under $XDG_RUNTIME_DIR/vesquor-pasteboards (the temporary folder
//   when that is unset), mode 0700, one file per type. Names and types come from URLs and other
//   applications: a name or type that is empty, holds a separator or is "." or ".." is refused.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>

class Pasteboard {
public:
    static constexpr auto kGeneralPasteboardName = u"com.apple.UIKit.pboard.general";

    static std::shared_ptr<Pasteboard> generalPasteboard();
    // A new named pasteboard with a unique name.
    static std::shared_ptr<Pasteboard> pasteboardWithUniqueName();
    // The named pasteboard (made on first write); null for a name that is not allowed.
    static std::shared_ptr<Pasteboard> pasteboardWithName(const QString& name);
    static bool isAllowedName(const QString& name);
    static QString namedPasteboardsRoot();

    const QString& name() const { return name_; }
    bool isGeneral() const { return general_; }
    // Replaces the pasteboard's items with one item of these types; false when a type is not allowed
    // or it cannot be written.
    bool setItem(const QMap<QString, QByteArray>& representations);
    bool setData(const QByteArray& data, const QString& type) { return setItem({{type, data}}); }
    std::optional<QByteArray> dataForPasteboardType(const QString& type) const;

private:
    Pasteboard(QString name, bool general);
    QString folder() const;
    QString name_;
    bool general_;
};
