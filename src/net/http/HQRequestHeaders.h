// The header fields a request sends: one field per name, names compared ignoring case everywhere
// (setting, replacing, removing, looking up), each kept under the spelling it was last set with.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>

class HQRequestHeaders {
public:
    HQRequestHeaders() = default;
    // The fields of `map`; of names that differ only in case, the last in the map's order wins.
    static HQRequestHeaders fromMap(const QMap<QString, QString>& map);

    // Sets a field, replacing any field of the same name whatever its spelling.
    void set(const QString& name, const QString& value);
    // Removes the field of that name, whatever its spelling.
    void remove(QStringView name);
    bool contains(QStringView name) const { return find(name) != fields_.cend(); }
    std::optional<QString> value(QStringView name) const;
    bool isEmpty() const { return fields_.isEmpty(); }

    // Spelling to value.
    const QMap<QString, QString>& toMap() const { return fields_; }

private:
    QMap<QString, QString>::const_iterator find(QStringView name) const;

    QMap<QString, QString> fields_;
};
