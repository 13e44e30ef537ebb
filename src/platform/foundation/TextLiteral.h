// Views of literal texts whose length the compiler counts. A literal passed where a QStringView is
// taken is searched for its end every time it is passed (Qt looks for a null within the array at
// run time); on a request's path, a few dozen literal field names, tokens and keys add up to about
// a thousand instructions a request.
//
//   net::sameFieldName(name, fnd::literal(u"Authorization"))
#pragma once

#include <QtCore/QStringView>
#include <cstddef>

namespace fnd {

template <std::size_t N> consteval QStringView literal(const char16_t (&text)[N]) {
    return QStringView(text, static_cast<qsizetype>(N - 1));
}

} // namespace fnd
