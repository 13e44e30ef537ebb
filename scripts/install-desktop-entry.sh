#!/usr/bin/env bash
# Declares the application to the desktop: a launcher entry that handles the application's URL schemes
# and offers its three quick actions, made the default handler of those schemes.
#   scripts/install-desktop-entry.sh [path of the vesquor binary]
# The entry goes to $XDG_DATA_HOME/applications (default ~/.local/share/applications); the scheme
# defaults to $XDG_CONFIG_HOME/mimeapps.list through xdg-mime.
set -euo pipefail
cd "$(dirname "$0")/.."

binary="$(realpath "${1:-build/release/src/app/vesquor}")"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
folder="$data_home/applications"
entry="$folder/vesquor.desktop"
schemes=(tvnmail tvnmailex tvnmailex2 tvninternalmail tvnmailappstore)

mime_types=""
for scheme in "${schemes[@]}"; do
    mime_types+="x-scheme-handler/$scheme;"
done

# Desktop entries quote arguments with double quotes; a path with a quote or backslash is refused.
case "$binary" in
    *\"*|*\\*|*\`*|*\$*) echo "the binary's path cannot be written into a desktop entry: $binary" >&2; exit 1 ;;
esac

mkdir -p "$folder"
cat > "$entry.tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Vesquor
Comment=Exchange mail, calendar and contacts
Exec="$binary" %u
Terminal=false
Categories=Network;Email;
MimeType=$mime_types
Actions=NewMessage;ShowInbox;ShowCalendar;

[Desktop Action NewMessage]
Name=New Message
Exec="$binary" --action com.tovrin.3dshortcut.newmessage

[Desktop Action ShowInbox]
Name=Inbox
Exec="$binary" --action com.tovrin.3dshortcut.showinbox

[Desktop Action ShowCalendar]
Name=Calendar
Exec="$binary" --action com.tovrin.3dshortcut.showcalendar
DESKTOP
mv "$entry.tmp" "$entry"

if command -v xdg-mime >/dev/null; then
    for scheme in "${schemes[@]}"; do
        xdg-mime default vesquor.desktop "x-scheme-handler/$scheme"
    done
else
    echo "xdg-mime is missing (package xdg-utils): the schemes are not registered" >&2
fi
echo "$entry"
