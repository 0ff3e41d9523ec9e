#!/usr/bin/env bash
# Installs the narration voice (SVOX Pico, libttspico-utils): it lives in Debian's non-free component, which is
# enabled only when Pico is missing, through its own sources file copying the system's own Debian archive
# entries (scripts/voice/debian_sources.py: Debian's URIs and keyring only, options kept).
# Any failure leaves the espeak-ng voice in place; the content build says which voice it used.
set -uo pipefail
if command -v pico2wave >/dev/null 2>&1 || [ "${STORYWALL_VOICE:-}" = "espeak" ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "install-voice: not root and no sudo: the narration keeps the espeak-ng voice"
    exit 0
  fi
fi
export DEBIAN_FRONTEND=noninteractive
codename="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")"
target=/etc/apt/sources.list.d/storywall-non-free.sources
has_candidate() { apt-cache policy libttspico-utils 2>/dev/null | grep -q 'Candidate: [0-9]'; }
if ! has_candidate; then $sudo apt-get update -qq >/dev/null 2>&1 || true; fi
if [ -n "$codename" ] && ! has_candidate; then
  echo "install-voice: enabling Debian's non-free component (for the SVOX Pico narration voice, libttspico-utils)"
  # Only the entries whose URIs are Debian's own archive, with their options; the helper says which it copied.
  sources=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$target" ] && sources+=("$f")
  done
  entries="$(python3 "$(dirname "${BASH_SOURCE[0]}")/voice/debian_sources.py" "$codename" "${sources[@]}")"
  if [ -z "$entries" ]; then
    echo "install-voice: no Debian entry for $codename in the apt sources: the narration keeps the espeak-ng voice"
    exit 0
  fi
  printf '# Written by storywall scripts/install-voice.sh: the non-free component of the system'"'"'s own Debian\n# entries, for the SVOX Pico voice (libttspico-utils).\n%s\n' "$entries" | $sudo tee "$target" >/dev/null
  $sudo apt-get update -qq || true
fi
if ! $sudo apt-get install -y -qq --no-install-recommends libttspico-utils >/dev/null 2>&1 ||
   ! command -v pico2wave >/dev/null 2>&1; then
  echo "install-voice: SVOX Pico could not be installed: the narration keeps the espeak-ng voice"
fi
exit 0
