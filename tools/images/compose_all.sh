#!/bin/bash
# Composes every tracked golden frame again: compose_all.sh <build folder> [golden folder].
# The idle frames go first (the call screens start from them); the scripts that a test runs
# itself into its own folder (the window runs, the Java image and animation runs) and the
# helpers they share are left out.
set -eu
build="$1"
out="${2:-tests/golden}"
here="$(cd "$(dirname "$0")" && pwd)"
skip=" anim_art status_line content_frames java_image_frames java_sms_frames messages_frames "
python3 "$here/idle_frames.py" "$build" "$out"
for f in "$here"/*.py; do
  name="$(basename "$f" .py)"
  [ "$name" = idle_frames ] && continue
  case "$skip" in *" $name "*) continue ;; esac
  python3 "$f" "$build" "$out"
done
python3 "$here/../games/golden_link5.py" "$build" "$out"
