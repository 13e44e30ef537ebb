// A warning that an image name has no artwork ("Image x has no artwork: ...") fails the case it is
// printed in (test binaries that draw install the watch, GuiApplication.cpp), unless the case was made
// to provoke it and says so by holding a MissingArtworkExpected while it asks for the name.
#pragma once

#include <QtCore/QString>

namespace testsupport {

class MissingArtworkExpected {
public:
    MissingArtworkExpected() { ++holders(); }
    ~MissingArtworkExpected() { --holders(); }
    MissingArtworkExpected(const MissingArtworkExpected&) = delete;
    MissingArtworkExpected& operator=(const MissingArtworkExpected&) = delete;

    static bool held() { return holders() > 0; }

private:
    static int& holders() {
        static int count = 0;
        return count;
    }
};

// Whether a warning's text is the missing-artwork warning.
inline bool isMissingArtworkWarning(const QString& message) {
    return message.startsWith(QStringLiteral("Image ")) &&
           message.contains(QStringLiteral(" has no artwork"));
}

} // namespace testsupport
