# As a user would: while a tone plays, another buffer size is chosen in the
# "Audio Settings" dialog, which closes the device and opens it again. The
# whole chain is released and prepared afresh, so the tone goes on in the
# reopened device's sound; Escape closes the dialog, and closing the window
# while the tone still plays ends the program with status 0.
source "$(dirname "$0")/harness.sh"

start_display
make_home
# Long enough to outlast the dialog's opening and the device's restart on a
# loaded machine; the window is closed while it plays.
"$E2E_SOUND" tone "$HOME/tone.wav" 90 440

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1

double_click_at 100 "$(file_row_y 0)"
wait_to_hear 440
before=$(latest_capture)

click_at 340 700 # "Open Device Manager"
dialog=$("$E2E_X11" window "Audio Settings" 30 centred) || fail "the settings dialog did not open"
read -r _ dialog_x dialog_y _ _ <<<"$dialog"

# The buffer size box, the last row of the dialog's controls; the item after
# the current one. On a display without a window manager the toolkit now and
# then closes the dialog's pop-up menu at once, or its keys go nowhere, as it
# sees the keyboard focus move between the dialog and the menu; a user would
# then open the box again, and so does the test, up to three times.
reopened() { [ "$(latest_capture)" != "$before" ]; }
for attempt in 1 2 3; do
  # A menu left open from the last attempt closes on a click beside it, in
  # the dialog's empty top-left corner.
  if ! "$E2E_X11" gone menu 1 2>/dev/null; then
    xdotool mousemove $((dialog_x + 4)) $((dialog_y + 4)) click 1
    "$E2E_X11" gone menu 10 2>/dev/null || true
  fi
  xdotool mousemove $((dialog_x + 326)) $((dialog_y + 195)) click 1
  if "$E2E_X11" window menu 10 >/dev/null 2>&1; then
    press_keys Down 1
    xdotool key Return
  fi
  deadline=$((SECONDS + 20))
  while ! reopened && [ "$SECONDS" -le "$deadline" ]; do
    [ -z "$player_pid" ] || kill -0 "$player_pid" 2>/dev/null || fail "the player ended early"
    sleep 0.1
  done
  reopened && break
  echo "the device was not reopened after attempt $attempt" >&2
done
reopened || fail "the device was not opened again"
"$E2E_X11" gone menu 30 || fail "the menu did not close"

wait_to_hear 440
"$E2E_X11" screenshot "$E2E_ARTEFACTS/$test_name.png" # the dialog over the window
xdotool key Escape
"$E2E_X11" gone "Audio Settings" 30 || fail "Escape did not close the settings dialog"
wait_to_hear 440
close_player

"$E2E_SOUND" tones "$before" 440
"$E2E_SOUND" tones "$(latest_capture)" 440
