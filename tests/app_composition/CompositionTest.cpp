// The application as it composes itself: every hook of the services structs that the composition
// fills is filled, unless the allow-list beside this file (empty-hooks.txt) names it with the reason
// it stays empty in this build. The list of hooks checked is printed with each one's state.
#include "TestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTextStream>
#include <gtest/gtest.h>
#include <iostream>

namespace composition_test {

using namespace Qt::StringLiterals;

// The allow-list: one hook a line, "<name>  <reason>" (two spaces between); blank lines and lines starting
// with "#" are comments. An entry without a reason is refused.
QMap<QString, QString> allowedEmptyHooks() {
    QMap<QString, QString> allowed;
    QFile file(QStringLiteral(VESQUOR_EMPTY_HOOKS_FILE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << VESQUOR_EMPTY_HOOKS_FILE;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Names may hold single spaces (a settings row's title): two spaces end the name.
        const qsizetype gap = line.indexOf(u"  "_s);
        const QString name = gap < 0 ? line : line.left(gap);
        const QString reason = gap < 0 ? QString() : line.mid(gap).trimmed();
        EXPECT_FALSE(reason.isEmpty()) << name.toStdString() << " is allowed empty without a reason";
        allowed.insert(name, reason);
    }
    return allowed;
}

TEST(ApplicationComposition, EveryHookIsFilledOrAllowedEmptyWithItsReason) {
    ApplicationComposition composition = ApplicationComposition::compose(processModelServices());
    const std::vector<ApplicationComposition::Hook> hooks = composition.hooks();
    composition.tearDown();
    const QMap<QString, QString> allowed = allowedEmptyHooks();

    QStringList emptyAndNotAllowed;
    QStringList allowedButFilled;
    QStringList names;
    std::cout << "The composition's hooks (" << hooks.size() << "):\n";
    for (const auto& hook : hooks) {
        names << hook.name;
        const bool allowedEmpty = allowed.contains(hook.name);
        std::cout << "  " << (hook.filled ? "filled " : "EMPTY  ") << hook.name.toStdString()
                  << (allowedEmpty ? "  (allowed empty: " + allowed.value(hook.name).toStdString() + ")" : "")
                  << '\n';
        if (!hook.filled && !allowedEmpty)
            emptyAndNotAllowed << hook.name;
        if (hook.filled && allowedEmpty)
            allowedButFilled << hook.name;
    }
    EXPECT_EQ(names.size(), qsizetype(QSet<QString>(names.begin(), names.end()).size())) << "each hook once";
    EXPECT_TRUE(emptyAndNotAllowed.isEmpty())
        << "hooks left empty: fill them in the composition, or allow them with a reason:\n  "
        << emptyAndNotAllowed.join(u"\n  "_s).toStdString();
    EXPECT_TRUE(allowedButFilled.isEmpty())
        << "filled now: take them off the allow-list:\n  " << allowedButFilled.join(u"\n  "_s).toStdString();
    for (const QString& name : allowed.keys())
        EXPECT_TRUE(names.contains(name)) << name.toStdString() << " on the allow-list names no hook";
}

// The hooks the allow-list leaves to the delegate's start-up chain are filled once the chain ran.
TEST(ApplicationComposition, TheStartUpChainFillsTheHooksLeftToIt) {
    ApplicationComposition composition = ApplicationComposition::compose(processModelServices());
    composition.delegate->performCoreAppInitializationWithOptions({});
    const std::vector<ApplicationComposition::Hook> hooks = composition.hooks();
    const QMap<QString, QString> allowed = allowedEmptyHooks();
    QStringList leftToTheChain;
    for (const auto& hook : hooks)
        if (allowed.value(hook.name).startsWith(u"set by the start-up chain"_s)) {
            leftToTheChain << hook.name;
            EXPECT_TRUE(hook.filled) << hook.name.toStdString() << " is still empty after the start-up chain";
        }
    EXPECT_FALSE(leftToTheChain.isEmpty());
    composition.tearDown();
}

} // namespace composition_test
