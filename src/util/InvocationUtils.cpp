/*
 * Finds a method through the target's meta-object, calls it directly and returns a record of the
 * call with its result. An unknown method and a call that Qt rejects both give nothing.
 */
#include "util/InvocationUtils.h"

#include <QtCore/QMetaObject>

namespace InvocationUtils {

std::optional<Invocation> invokeSelectorTarget(const QString& selector, QObject* target) {
    if (!target || selector.isEmpty())
        return std::nullopt;
    const QMetaObject* metaObject = target->metaObject();
    // indexOfMethod matches full normalized signatures, so a selector "reload" is looked up as
    // "reload()".
    const QByteArray signature = QMetaObject::normalizedSignature((selector + u"()").toUtf8().constData());
    const int index = metaObject->indexOfMethod(signature.constData());
    if (index < 0)
        return std::nullopt;

    Invocation invocation;
    invocation.target = target;
    invocation.method = metaObject->method(index);
    const QMetaType returnType = invocation.method.returnMetaType();
    bool invoked = false;
    if (returnType.isValid() && returnType.id() != QMetaType::Void) {
        // A value of the return type has to exist before the call, because invoke writes the
        // result straight into its storage. The direct connection means it is filled when invoke
        // returns.
        invocation.returnValue = QVariant(returnType);
        invoked = invocation.method.invoke(
            target, Qt::DirectConnection,
            QGenericReturnArgument(invocation.method.typeName(), invocation.returnValue.data()));
    } else {
        invoked = invocation.method.invoke(target, Qt::DirectConnection);
    }
    if (!invoked)
        return std::nullopt;
    return invocation;
}

} // namespace InvocationUtils
