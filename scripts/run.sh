#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh release vesquor
scripts/install-desktop-entry.sh build/release/src/app/vesquor >/dev/null
exec build/release/src/app/vesquor "$@"
