// Short sounds: the alert tones a user picks for notifications, played once so they hear them.
//
// TonePlayer is the interface screens are given (tests give a recording one). desktop() plays the
// bundle's tones through Qt Multimedia's QSoundEffect, one loaded effect per tone kept for the
// next time. Tones are stored under the names the account keeps ("default.caf", "Bell.caf", ...);
// the sound is "sounds/<name without extension>.wav" in the resources folder (tones made for the
// project, resources/sounds/README.md). A name without such a file plays nothing.
//
// Whether a machine can sound at all is not the player's to tell: a machine without audio output
// loads and "plays" the effect into nothing. Every tone the desktop player starts is also told to
// its observer (the name and the sound file), which is how tests on such machines see which tone
// played. Main thread only.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <memory>

namespace media {

class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // Plays the tone stored as `name` once; false (and no sound) when the bundle has none by that
    // name, or for an empty name (the "None" tone).
    virtual bool playSoundWithName(const QString& name) = 0;

    // The desktop's player; `observer` hears of every tone it starts.
    using Observer = std::function<void(const QString& name, const QString& soundFile)>;
    static std::shared_ptr<TonePlayer> desktop(Observer observer = {});
};

// The sound file of a tone name in the resources folder; empty when there is none.
QString soundFileForToneName(const QString& name);

} // namespace media
