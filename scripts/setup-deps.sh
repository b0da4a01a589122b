#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt, and in any further lists given as
# arguments (scripts/packages-clang.txt for the Clang builds and fuzzing). Safe to run again: it
# only refreshes the package lists when they are missing or older than a day, and only installs
# what is not installed yet.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t wanted < <(cat "$here/packages.txt" "$@" | grep -vE '^\s*(#|$)')

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

lists=/var/lib/apt/lists
if [ -z "$(find "$lists" -maxdepth 1 -name '*_Packages*' -mmin -1440 2>/dev/null | head -1)" ]; then
  echo "setup: refreshing package lists" >&2
  "${sudo[@]}" apt-get update -q
fi
echo "setup: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
