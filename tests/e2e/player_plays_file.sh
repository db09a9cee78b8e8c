# As a user would: the player starts in a HOME holding audio files, the first
# file of the list is double-clicked and plays through the default audio
# device, and closing the window ends the program with status 0. The captured
# sound is the file's own sound, sample for sample, after the chain's delay.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" noise "$HOME/1-first.wav" 1.5 7
"$E2E_SOUND" tone "$work/tone.wav" 3 440
sox "$work/tone.wav" "$HOME/2-second.flac"

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 2
double_click_at 100 "$(file_row_y 0)"

# The noise, then the second file, which starts when the first has ended.
wait_to_hear sound
wait_to_hear 440
screenshot
close_player

"$E2E_SOUND" match "$(latest_capture)" "$HOME/1-first.wav"
