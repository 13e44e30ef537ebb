// python3's xml.etree.ElementTree as an independent XML reader: what our writer produced, as the
// reader sees it. Names are "{namespace}local", as ElementTree writes them.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace testsupport {

struct XmlElement {
    QString name; // "{namespace}local"
    QMap<QString, QString> attributes;
    QString text; // text before the first child
    std::vector<XmlElement> children;

    // The first child with that name; nullptr when there is none.
    const XmlElement* child(const QString& childName) const;
    // Names of the children, in order.
    std::vector<QString> childNames() const;
};

// The document's root element, or nothing when python3 cannot read it.
std::optional<XmlElement> readXmlWithPython(const QByteArray& xml);

} // namespace testsupport
