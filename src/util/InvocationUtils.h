// Calling a method by name (the stand-in for invoking a selector).
//
// Methods are those the Qt meta-object system knows (slots, signals and Q_INVOKABLE methods). The
// selector is the method's name; only a method of that name that takes no arguments is called (a
// method with default arguments also has that form).
#pragma once

#include <QtCore/QMetaMethod>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>

namespace InvocationUtils {

// A call that was made.
struct Invocation {
    QObject* target = nullptr;
    QMetaMethod method;
    // What the method returned; a null QVariant for a method that returns nothing.
    QVariant returnValue;
};

// When `target`'s class has a method named `selector` that takes no arguments: calls it on the
// calling thread and returns the call. Otherwise (also for no target) calls nothing and returns
// nothing.
std::optional<Invocation> invokeSelectorTarget(const QString& selector, QObject* target);

} // namespace InvocationUtils
