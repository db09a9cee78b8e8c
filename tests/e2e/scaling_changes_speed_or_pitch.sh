# As a user would, with one 3-second tone at 440 Hz: the arrow keys, pressed
# as soon as the window is open and before any control has been clicked, move
# the slider to 200%, and the file then plays in half its time at its own
# pitch; with "Pitch shifting" chosen the same setting doubles its frequency
# and leaves its duration alone.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/tone.wav" 3 440

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1

# The window asks for the keyboard focus itself; without a window manager,
# where it may not get it, keys go to the window under the pointer, on it here.
point_at 200 400
press_keys Up 56    # both arrow directions work from the start:
press_keys Right 55 # 0.555 on the slider, 200%, a factor of 1.998
double_click_at 100 "$(file_row_y 0)"
wait_to_hear 440
wait_to_hear silence

click_at 200 30      # the playback-mode box
choose_menu_item 2 1 # "Pitch shifting", from "Time scaling"
double_click_at 100 "$(file_row_y 0)"
wait_to_hear 879
screenshot
wait_to_hear silence
close_player

"$E2E_SOUND" tones "$(latest_capture)" 440@1.5 879@3
