// Showing a file in the desktop's file manager: its folder open, the file selected.
//
// ShowInFolder is what screens are given (tests may give a stand-in); showInFileManager is the
// desktop's. It asks the file manager over the session bus first: ShowItems of
// org.freedesktop.FileManager1 on /org/freedesktop/FileManager1, with the file's "file:" URI
// (percent-encoded) and an empty startup id. The call goes over a connection of its own to the bus
// that DBUS_SESSION_BUS_ADDRESS names when the call is made (the desktop's usual session bus when it
// names none), made, called and closed on a worker of the global queue, so a bus that is slow to
// answer never holds the main thread; the bus is probed first (fnd::SessionBus::probe, within
// Bounds::fileManagerMs: a bus that hangs is not connected to) and the reply is awaited for at most
// Bounds::fileManagerMs.
//
// When that fails (no bus, no file manager on it, an error reply, no reply in time), xdg-open is run
// on the file's folder: the program found on PATH, the folder its one argument, no shell, its
// standard streams on the null device. xdg-open ends once the folder's handler has started; its exit
// status is awaited on the main thread for at most Bounds::folderOpenerMs (then it is killed).
//
// The result says which way showed the file or, when neither did, why: the D-Bus error's name and
// message and xdg-open's exit status (or that it could not be started, ended abnormally, or did not
// end in time). A path that names nothing on disk is refused before either is tried. A name that is
// not UTF-8 (which a QString holds with replacement characters) is found by its bytes among its
// folder's entries, and its URI is made of those bytes; xdg-open is then given its folder as such a
// URI. A folder that has gone by the time the file manager has answered (or not) is not handed to
// xdg-open: the result says it no longer exists.
//
// Called on the main thread; `done` runs once, on the main thread, after the call returned.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <optional>

namespace desktop {

struct ShowInFolderResult {
    enum class Way {
        NotShown,
        FileManager,  // ShowItems over the session bus
        FolderOpener, // xdg-open on the folder
    };
    Way way = Way::NotShown;

    // Set when the path names nothing on disk: nothing was tried.
    QString pathError;
    // Why the file manager did not show the file (empty when it did or was not asked): the D-Bus
    // error's name ("org.freedesktop.DBus.Error.ServiceUnknown") and message.
    QString busErrorName;
    QString busErrorMessage;
    // xdg-open's exit status when it ran and ended by itself; nothing when it did not run, could not
    // be started, was ended by a signal or by the bound.
    std::optional<int> folderOpenerExitStatus;
    // Why xdg-open did not show the folder, in words (empty when it did or did not run).
    QString folderOpenerError;

    bool shown() const { return way != Way::NotShown; }
    // Every reason the file was not shown, a sentence each ("xdg-open ended with exit status 3. The
    // file manager could not be asked over D-Bus: <name>: <message>."), for the log; empty when it
    // was shown.
    QString failureDescription() const;
    // The same reasons in words for a person, without the D-Bus error's name ("xdg-open ended with
    // exit status 3. No file manager answers on the session bus."); empty when it was shown.
    QString reasonsInWords() const;
};

using ShowInFolderDone = std::function<void(const ShowInFolderResult& result)>;

// Shows `filePath` (absolute, or relative to the working folder) in its folder; `done` gets the
// result.
using ShowInFolder = std::function<void(const QString& filePath, ShowInFolderDone done)>;

// How long each way may take.
struct ShowInFolderBounds {
    int fileManagerMs = 5000;   // the ShowItems reply
    int folderOpenerMs = 10000; // xdg-open's end
};

// The desktop's way, as described above.
void showInFileManager(const QString& filePath, ShowInFolderDone done, ShowInFolderBounds bounds = {});

// showInFileManager with the default bounds, as a ShowInFolder.
ShowInFolder desktopShowInFolder();

} // namespace desktop
