// The header fields a request sends: one field per name, names compared ignoring case everywhere
// (setting, replacing, removing, looking up), each kept under the spelling it was last set with.
// They are kept in the order of their spellings, a QMap's order (the order they are sent in), in
// one array: a request's few fields take one block, not a map's tree of nodes.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>
#include <utility>
#include <vector>

class HQRequestHeaders {
public:
    using Fields = std::vector<std::pair<QString, QString>>;

    HQRequestHeaders() = default;
    // The fields of `map`; of names that differ only in case, the last in the map's order wins.
    static HQRequestHeaders fromMap(const QMap<QString, QString>& map);

    // Sets a field, replacing any field of the same name whatever its spelling.
    void set(const QString& name, const QString& value);
    // Removes the field of that name, whatever its spelling.
    void remove(QStringView name);
    bool contains(QStringView name) const { return find(name) != fields_.cend(); }
    std::optional<QString> value(QStringView name) const;
    bool isEmpty() const { return fields_.empty(); }

    // Spelling and value, in the order of the spellings.
    const Fields& fields() const { return fields_; }
    // Spelling to value.
    QMap<QString, QString> toMap() const;

private:
    Fields::const_iterator find(QStringView name) const;

    Fields fields_;
};
