# Sourced by the whole-emulator shell tests: a fresh temporary folder as the working folder
# and HOME (removed at exit), the offscreen Qt platform, silent sound, and the language
# package in the working folder (which makes it the emulator's working folder).
# Usage: . emulator_env.sh <language package> [trace filter]
#   With a trace filter the user's settings switch the trace log on with that filter.
emulator_env_package="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME="$work/home"
unset XDG_CONFIG_HOME
export QT_QPA_PLATFORM=offscreen
export Z7K4_AUDIO=null
mkdir -p "$HOME/.config/Orvel"
if [ $# -ge 2 ]; then
  printf '[General]\nTraceFilter=%s\nTraceLog=1\n' "$2" > "$HOME/.config/Orvel/Z7K4 SDK.ini"
fi
cp "$emulator_env_package" A_package.ppm
