// Hooks listed beside the struct that holds them.
//
// A struct of hooks (the functions, services and screens an area is given, filled by the
// application's composition) names every hook in a member function next to its definition:
//
//     template <class List> void listHooks(List& list) const {
//         [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this; // counts the members
//         list(u"mainContext", mainContext);
//         list(u"writer", writer); // a struct with a listing of its own: "writer.saveEvent", ...
//         list(u"sync", sync);
//         // Not a hook: `title` (a value).
//     }
//
// The structured binding names as many members as the struct has: a member added to the struct and
// not to the listing stops the build ("type ... decomposes into 5 elements, but only 4 names were
// provided"). Members that hold values rather than hooks (flags, texts, numbers) are counted and
// left out of the list, each said so. hooks::collect() then gives every hook by its full name and
// whether it is filled; a nested struct with a listing of its own is listed member by member.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <memory>
#include <vector>

namespace fnd::hooks {

struct Hook {
    QString name;
    bool filled = false;
};

// Whether a hook is filled: a function, pointer or owner that tests true; a weak pointer that still
// reaches its object; a plain flag (a hook whose state the listing computes).
template <class T> bool isFilled(const T& member) {
    return static_cast<bool>(member);
}
template <class T> bool isFilled(const std::weak_ptr<T>& member) {
    return !member.expired();
}

// The list a listing fills: each member under the prefix, nested listings under "<prefix><name>.".
class Collector {
public:
    Collector(std::vector<Hook>& hooks, QString prefix)
        : hooks_(hooks)
        , prefix_(std::move(prefix)) {}

    template <class T> void operator()(QStringView name, const T& member) {
        const QString full = prefix_ + name;
        if constexpr (requires(Collector & nested) { member.listHooks(nested); }) {
            Collector nested(hooks_, full + u'.');
            member.listHooks(nested);
        } else {
            hooks_.push_back({full, isFilled(member)});
        }
    }

private:
    std::vector<Hook>& hooks_;
    QString prefix_;
};

// Every hook of the struct, named "<prefix>.<member>".
template <class T> void collect(std::vector<Hook>& hooks, const QString& prefix, const T& services) {
    Collector list(hooks, prefix + u'.');
    services.listHooks(list);
}

} // namespace fnd::hooks
