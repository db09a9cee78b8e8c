# Shared steps of the end-to-end tests, sourced by each *.sh test beside it.
#
# Every test gets its own scratch directory with a temporary HOME whose
# .asoundrc turns ALSA's default device into a capture: a plug converts
# whatever the program opens to 32-bit float stereo at 44100 Hz, and a file
# plugin over the null device writes those samples into a pipe to e2e_capture,
# which consumes them at the sample rate and keeps them as
# capture/capture-N.wav (one file per opening of the device).
#
# Needs in the environment: E2E_CAPTURE, E2E_SOUND, E2E_X11, E2E_ARTEFACTS,
# and PLAYER for the tests that start the player.
set -euo pipefail

test_name=$(basename "$0" .sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/razuzid-e2e.XXXXXX")
capture_dir="$work/capture"
xvfb_pid=""
player_pid=""
window_id=""
window_x=0
window_y=0
mkdir -p "$capture_dir" "$work/home" "$E2E_ARTEFACTS"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cleanup() {
  local status=$?
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  # Keep what a person needs to see what happened.
  local last
  last=$(latest_capture || true)
  [ -n "$last" ] && cp "$last" "$E2E_ARTEFACTS/$test_name-capture.wav"
  [ -f "$work/player.log" ] && cp "$work/player.log" "$E2E_ARTEFACTS/$test_name-player.log"
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

# The temporary HOME with the capturing default device.
make_home() {
  export HOME="$work/home"
  cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type plug
    slave {
        pcm "razuzid_e2e_capture"
        format FLOAT_LE
        rate 44100
        channels 2
    }
}
pcm.razuzid_e2e_capture {
    type file
    slave.pcm "null"
    file "|$E2E_CAPTURE 44100 2 $capture_dir"
    format "raw"
}
EOF
}

# The newest capture file, if any.
latest_capture() {
  ls -1v "$capture_dir"/capture-*.wav 2>/dev/null | tail -n 1
}

# Seconds of sound in the newest capture so far (0 when there is none).
captured_seconds() {
  local file size
  file=$(latest_capture)
  [ -n "$file" ] || { echo 0; return; }
  size=$(stat -c %s "$file")
  awk -v s="$size" 'BEGIN { printf "%.3f\n", (s > 44 ? s - 44 : 0) / 8 / 44100 }'
}

# Waits until the capture holds at least $1 seconds of sound. The capture runs
# at the sample rate, so this waits for sound time, not for wall-clock time;
# $2 is a generous bound in seconds after which the test fails.
wait_for_capture() {
  local want=$1 limit=${2:-120} waited=0
  while awk -v a="$(captured_seconds)" -v b="$want" 'BEGIN { exit !(a < b) }'; do
    [ "$waited" -lt $((limit * 10)) ] || fail "the capture did not reach $want s (it holds $(captured_seconds) s)"
    [ -z "$player_pid" ] || kill -0 "$player_pid" 2>/dev/null || fail "the player ended early"
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Waits until the newest quarter second of the capture is the tone of
# frequency $1 (or silence, for "silence"); $2 bounds the wait in seconds.
wait_to_hear() {
  local limit=${2:-60} waited=0
  until "$E2E_SOUND" hears "$(latest_capture)" "$1"; do
    [ "$waited" -lt $((limit * 5)) ] || fail "waited in vain to hear $1"
    [ -z "$player_pid" ] || kill -0 "$player_pid" 2>/dev/null || fail "the player ended early"
    sleep 0.2
    waited=$((waited + 1))
  done
}

# A virtual screen of its own, with the atoms a window manager would provide.
start_display() {
  local display_file="$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local waited=0
  until [ -s "$display_file" ]; do
    [ "$waited" -lt 300 ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n 1 "$display_file")"
  "$E2E_X11" protocols
}

# Starts the player in HOME (made by make_home) and waits for its window.
# While the window is being built the framework maps a window of the same
# title at the screen's corner and replaces it a moment later, once the main
# component (which opens the audio device) is in place. So the window counts
# only after the device has been running for a while and once the same window
# has been seen at the same place for a second.
start_player() {
  (cd "$HOME" && exec "$PLAYER") >"$work/player.log" 2>&1 &
  player_pid=$!
  wait_for_capture 0.5 90
  local found="" seen same=0 waited=0
  while [ "$same" -lt 10 ]; do
    [ "$waited" -lt 600 ] || fail "the player's window did not settle"
    seen=$("$E2E_X11" window razuzid 90) || fail "the player's window did not appear"
    if [ "$seen" = "$found" ]; then same=$((same + 1)); else found=$seen; same=0; fi
    sleep 0.1
    waited=$((waited + 1))
  done
  read -r window_id window_x window_y _ _ <<<"$found"
}

# Mouse actions at a point of the window's content (no window manager, so the
# content starts at the window's top-left corner). The server handles the
# motion and the clicks in order, so no waiting for the motion is needed (and
# xdotool's waiting stalls when the pointer is already there).
click_at() {
  xdotool mousemove $((window_x + $1)) $((window_y + $2)) click 1
}

double_click_at() {
  xdotool mousemove $((window_x + $1)) $((window_y + $2)) click --repeat 2 --delay 100 1
}

# The file list starts at (10, 120) of the window, rows 22 pixels high.
file_row_y() {
  echo $((120 + 22 * $1 + 11))
}

# Picks item $1 (counted from 1) of the pop-up menu that the last click
# opened on item $2, with the keyboard as the menu starts on the current item,
# and waits for the menu to close so that the next click reaches the window.
choose_menu_item() {
  "$E2E_X11" window menu 30 >/dev/null || fail "no menu opened"
  local steps=$(($1 - $2))
  if [ "$steps" -gt 0 ]; then press_keys Down "$steps"; fi
  if [ "$steps" -lt 0 ]; then press_keys Up $((-steps)); fi
  xdotool key Return
  "$E2E_X11" gone menu 30 || fail "the menu did not close"
}

press_keys() { # key name, count
  xdotool key --delay 20 --repeat "$2" "$1"
}

screenshot() {
  "$E2E_X11" screenshot "$E2E_ARTEFACTS/$test_name.png" "$window_id"
}

# Closes the window as a window manager would and checks the exit status.
close_player() {
  "$E2E_X11" close "$window_id"
  local waited=0
  while kill -0 "$player_pid" 2>/dev/null; do
    [ "$waited" -lt 600 ] || fail "the player did not end after its window was closed"
    sleep 0.1
    waited=$((waited + 1))
  done
  local status=0
  wait "$player_pid" || status=$?
  player_pid=""
  [ "$status" -eq 0 ] || fail "the player ended with status $status"
}
