# As a user would: the player starts in a HOME holding audio files, the first
# file of the list is double-clicked and plays through the default audio
# device, and closing the window ends the program with status 0. The captured
# sound is the file's own sound, sample for sample, after the chain's delay.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" noise "$HOME/1-first.wav" 1.5 7
"$E2E_SOUND" tone "$work/tone.wav" 1 440
sox "$work/tone.wav" "$HOME/2-second.flac"

start_player
wait_for_capture 2 # the device runs and the home directory has been listed
started=$(captured_seconds)
double_click_at 100 "$(file_row_y 0)"

# The whole file and the chain's delay, with room to spare.
wait_for_capture "$(awk -v s="$started" 'BEGIN { print s + 3.5 }')"
screenshot
close_player

"$E2E_SOUND" match "$(latest_capture)" "$HOME/1-first.wav"
