# As a user would, with one 3-second tone at 440 Hz: the right arrow pressed
# until the slider shows 200% makes the file play in half its time at its own
# pitch; with "Pitch shifting" chosen the same setting doubles its frequency
# and leaves its duration alone.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/tone.wav" 3 440

start_player
wait_for_capture 2 # the device runs and the home directory has been listed

click_at 100 "$(file_row_y 0)" # the list takes the keyboard focus
press_keys Right 111           # 0.555 on the slider: 200%, a factor of 1.998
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
