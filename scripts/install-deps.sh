#!/usr/bin/env bash
# Installs every Debian package storywall needs (the lists in scripts/deps/*.txt); does nothing when all are there.
# Arguments name optional groups too: `install-deps.sh web` adds scripts/deps/web/*.txt (the web version).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=("$here"/deps/*.txt)
for group in "$@"; do
  case "$group" in
    web) lists+=("$here"/deps/"$group"/*.txt) ;;
    *) echo "install-deps: no group $group" >&2; exit 2 ;;
  esac
done
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# The narration voice comes from Debian's non-free component, which this script enables only when it is missing.
bash "$here/install-voice.sh"
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
