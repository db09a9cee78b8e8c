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
rm -f "$E2E_ARTEFACTS/$test_name".png "$E2E_ARTEFACTS/$test_name"-*

fail() {
  echo "FAIL: $*" >&2
  # What the screen showed when the test gave up.
  if [ -n "$xvfb_pid" ]; then
    "$E2E_X11" screenshot "$E2E_ARTEFACTS/$test_name-failure.png" || true
  fi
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

# Fails once $1, a time in seconds from the start of the script, has passed.
# Every wait below is a wait for a condition, bounded this way so that a
# loaded machine only makes a test slower, never makes it fail.
check_deadline() {
  [ "$SECONDS" -le "$1" ] || fail "$2"
  [ -z "$player_pid" ] || kill -0 "$player_pid" 2>/dev/null || fail "the player ended early"
}

# Waits until the capture holds at least $1 seconds of sound. The capture runs
# at the sample rate, so this waits for sound time, not for wall-clock time;
# $2 bounds the wait in seconds.
wait_for_capture() {
  local want=$1 deadline=$((SECONDS + ${2:-120}))
  while awk -v a="$(captured_seconds)" -v b="$want" 'BEGIN { exit !(a < b) }'; do
    check_deadline "$deadline" "the capture did not reach $want s (it holds $(captured_seconds) s)"
    sleep 0.1
  done
}

# Waits until the newest quarter second of the capture is the tone of
# frequency $1 (or any "sound", or "silence"); $2 bounds the wait in seconds.
wait_to_hear() {
  local deadline=$((SECONDS + ${2:-60}))
  until "$E2E_SOUND" hears "$(latest_capture)" "$1"; do
    check_deadline "$deadline" "waited in vain to hear $1"
    sleep 0.1
  done
}

# A virtual screen of its own, with the atoms a window manager would provide.
# Xvfb picks a free display number itself, so tests can run side by side.
start_display() {
  local display_file="$work/display" deadline=$((SECONDS + 60))
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  until [ -s "$display_file" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -gt "$deadline" ]; then
      fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$display_file")"
  "$E2E_X11" protocols
}

# Starts the player in HOME and waits for its main window, centred at its
# size (while the toolkit builds a window it shows and replaces others of the
# same title at the screen's corner).
start_player() {
  (cd "$HOME" && exec "$PLAYER") >"$work/player.log" 2>&1 &
  player_pid=$!
  local found
  found=$("$E2E_X11" window razuzid 90 centred 400x720) || fail "the player's window did not appear"
  read -r window_id window_x window_y _ _ <<<"$found"
}

# Mouse actions at a point of the window's content (no window manager, so the
# content starts at the window's top-left corner). The server handles the
# motion and the clicks in order, so no waiting for the motion is needed (and
# xdotool's waiting stalls when the pointer is already there).
point_at() {
  xdotool mousemove $((window_x + $1)) $((window_y + $2))
}

click_at() {
  xdotool mousemove $((window_x + $1)) $((window_y + $2)) click 1
}

double_click_at() {
  xdotool mousemove $((window_x + $1)) $((window_y + $2)) click --repeat 2 --delay 100 1
}

# A digest of a rectangle of the window's content, "plain" after it when
# nothing is drawn there.
pixels_at() { # x y width height
  "$E2E_X11" pixels "$window_id" "$@"
}

# The inside of the play button's tick box: plain when the button is off, the
# tick drawn on it when it is on.
play_button_state() {
  case "$(pixels_at 192 695 10 10 || echo unreadable)" in
    unreadable) echo unreadable ;;
    *plain) echo off ;;
    *) echo on ;;
  esac
}

wait_for_play_button() { # on|off
  local deadline=$((SECONDS + 60))
  until [ "$(play_button_state)" = "$1" ]; do
    check_deadline "$deadline" "the play button did not turn $1"
    sleep 0.1
  done
}

# The file list starts at (10, 120) of the window, rows 22 pixels high.
file_row_y() {
  echo $((120 + 22 * $1 + 11))
}

# Waits until the file list shows at least $1 rows: the directory is scanned
# on a thread of the player's own, and a row is blank until it has an entry.
wait_for_file_rows() {
  local deadline=$((SECONDS + 60)) top=$((120 + 22 * ($1 - 1) + 2)) now
  while :; do
    now=$(pixels_at 14 "$top" 360 18 || echo unreadable)
    case "$now" in *plain | unreadable) ;; *) return ;; esac
    check_deadline "$deadline" "the file list did not show $1 rows"
    sleep 0.1
  done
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
  local deadline=$((SECONDS + 60))
  while kill -0 "$player_pid" 2>/dev/null; do
    [ "$SECONDS" -le "$deadline" ] || fail "the player did not end after its window was closed"
    sleep 0.1
  done
  local status=0
  wait "$player_pid" || status=$?
  player_pid=""
  [ "$status" -eq 0 ] || fail "the player ended with status $status"
}
