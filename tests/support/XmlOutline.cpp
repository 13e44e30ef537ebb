/*
 * Parses XML with a short python3 script and rebuilds the element tree as XmlElement values. The
 * bytes go through a temporary file, the script prints the tree as nested JSON, and a recursive
 * conversion turns that JSON into elements that own their children by value. The lookups on an
 * element work on this tree alone and never go back to python.
 */
#include "XmlOutline.h"

#include "LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryFile>

namespace testsupport {

namespace {
// The keys read here must match those the python script writes; a key that is absent reads as an
// empty string, object or array.
XmlElement fromJson(const QJsonObject& object) {
    XmlElement element;
    element.name = object.value(u"tag").toString();
    element.text = object.value(u"text").toString();
    const QJsonObject attributes = object.value(u"attrib").toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        element.attributes.insert(it.key(), it.value().toString());
    for (const QJsonValue& child : object.value(u"children").toArray())
        element.children.push_back(fromJson(child.toObject()));
    return element;
}
} // namespace

// The pointer leads into this element's own vector, so it holds only while the element lives and
// its children are not changed.
const XmlElement* XmlElement::child(const QString& childName) const {
    for (const XmlElement& c : children) {
        if (c.name == childName)
            return &c;
    }
    return nullptr;
}

std::vector<QString> XmlElement::childNames() const {
    std::vector<QString> names;
    for (const XmlElement& c : children)
        names.push_back(c.name);
    return names;
}

std::optional<XmlElement> readXmlWithPython(const QByteArray& xml) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/xml-outline-XXXXXX.xml"));
    if (!file.open())
        return std::nullopt;
    file.write(xml);
    // The file stays open so that it is removed with the object; the flush is what lets python see
    // the bytes.
    file.flush();
    const auto json =
        runPython(QStringLiteral("import json, sys\n"
                                 "import xml.etree.ElementTree as ET\n"
                                 "def outline(e):\n"
                                 "    return {'tag': e.tag, 'attrib': dict(e.attrib), 'text': e.text or '',\n"
                                 "            'children': [outline(c) for c in e]}\n"
                                 "print(json.dumps(outline(ET.parse(sys.argv[1]).getroot())))\n"),
                  {file.fileName()});
    if (!json)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*json);
    // Output that is no JSON gives a null document, which is turned away here as well.
    if (!document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace testsupport
