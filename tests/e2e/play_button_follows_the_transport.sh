# As a user would, with the only file of the folder, a 1.5-second tone: when it
# has played to its end the play button turns off, and pressing it plays the
# file again from its start; space then pauses it (the button off, silence) and
# resumes it where it was.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/tone.wav" 1.5 440

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1

double_click_at 100 "$(file_row_y 0)"
wait_to_hear 440
wait_for_play_button on
wait_to_hear silence
wait_for_play_button off # the last file ended

click_at 200 700 # the play button
wait_to_hear 440
wait_for_play_button on
point_at 200 400
press_keys space 1
wait_for_play_button off
wait_to_hear silence
press_keys space 1
wait_for_play_button on
wait_to_hear 440
screenshot
wait_to_hear silence
wait_for_play_button off
close_player

# Played through once, then again from the start with a pause inside.
"$E2E_SOUND" tones "$(latest_capture)" 440@1.5 440 440
