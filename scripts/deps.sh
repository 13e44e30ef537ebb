#!/usr/bin/env bash
# Installs, from Debian's packages only, what building and testing the project needs.
# Safe to run again: only missing packages are installed.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    clang libclang-rt-14-dev clang-format lld
    qt6-base-dev libgl-dev
    libicu-dev
    libcurl4-openssl-dev libssl-dev libc-ares-dev ca-certificates
    libxml2-dev libxml2-utils libpsl-dev libidn2-dev libphonenumber-dev
    libzip-dev zlib1g-dev unzip zip
    libsqlite3-dev
    libsecret-1-dev gnome-keyring dbus-daemon
    libgtest-dev libgmock-dev libbenchmark-dev
    libwbxml2-utils libwbxml2-dev python3
    nginx squid microsocks libpacparser-dev python3-cryptography openssl dnsmasq-base
    fonts-texgyre fonts-ipafont-gothic
    libgmime-3.0-dev libpython3.11-testsuite
    libunwind-dev libdw-dev elfutils libplist-dev python3-dbusmock dbus-bin
    python3-dateutil python3-icalendar libical-dev python3-caldav
    python3-vobject python3-icu khard python3-phonenumbers
    libebook-contacts1.2-dev
    xdg-utils xvfb xauth dbus-x11 xdotool imagemagick
    libqt6svg6 breeze-icon-theme
    qt6-webengine-dev hunspell-en-us qt6-pdf-dev qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q -o DPkg::Lock::Timeout=600)
$SUDO apt-get "${apt_opts[@]}" update
# Services in the list (nginx, squid) are peers the tests start themselves: never start them here.
policy_added=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d > /dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    policy_added=1
fi
$SUDO apt-get "${apt_opts[@]}" install --no-install-recommends "${missing[@]}"
if [ -n "$policy_added" ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
exit 0
