/*
 * Reads the properties a meta-object declares and collects an object's distinct values for them.
 * The names come from the protocol, the values from the object by name lookup.
 */
#include "util/ObjectiveC.h"

#include <QtCore/QMetaProperty>

QStringList ObjectiveC::propertiesForProtocol(const QMetaObject& protocol) {
    QStringList names;
    for (int i = protocol.propertyOffset(); i < protocol.propertyCount(); ++i)
        names.append(QString::fromUtf8(protocol.property(i).name()));
    return names;
}

std::optional<QVariantList> ObjectiveC::valuesForPropertiesInProtocolForObject(const QMetaObject& protocol,
                                                                               const QObject* object) {
    if (!object)
        return std::nullopt;
    // qt_metacast finds the class names of the object's class and its bases and the interface ids it
    // lists; it changes nothing.
    const bool conforms = object->metaObject()->inherits(&protocol) ||
                          const_cast<QObject*>(object)->qt_metacast(protocol.className()) != nullptr;
    // Nothing means "does not conform"; a conforming object whose values are all missing gives an
    // empty list instead.
    if (!conforms)
        return std::nullopt;
    QVariantList values;
    for (const QString& name : propertiesForProtocol(protocol)) {
        const QVariant value = object->property(name.toUtf8().constData());
        if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>())
            continue;
        // Keeps the first occurrence, so values 1, missing, 1, 2 give [1, 2]. The search is linear
        // in the values kept.
        if (!values.contains(value))
            values.append(value);
    }
    return values;
}
