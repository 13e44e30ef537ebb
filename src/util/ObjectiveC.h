// Introspection of declared properties (the stand-in for the language run time's protocol lists).
//
// A protocol is a class with a meta-object (Q_OBJECT or Q_GADGET) that declares properties
// (Q_PROPERTY). An object conforms to it when its class derives from it, or lists it with
// Q_INTERFACES under the protocol's class name as interface id. Values are read by name with
// QObject::property, so the object's class declares the same properties.
#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <optional>

class ObjectiveC {
public:
    // The names of the properties `protocol` itself declares (not those of the classes it derives
    // from), in declaration order; empty when it declares none.
    static QStringList propertiesForProtocol(const QMetaObject& protocol);

    // Nothing when `object` is null or does not conform to `protocol`; otherwise the distinct values,
    // other than missing ones (a null QVariant or nullptr), that the object gives for the properties of
    // propertiesForProtocol, in that order.
    static std::optional<QVariantList> valuesForPropertiesInProtocolForObject(const QMetaObject& protocol,
                                                                              const QObject* object);
};
