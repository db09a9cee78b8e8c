# As a user would, in a directory where bad files sit between good ones: while
# a long tone plays, double-clicking an empty WAV, random bytes named like an
# MP3 and a FLAC cut off inside its header leaves the tone playing, the play
# button on and the player running. A good file double-clicked afterwards
# plays, and when it ends the automatic advance passes over the bad files to
# the next good one.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/1-good.wav" 1.5 660
: >"$HOME/2-empty.wav"
"$E2E_SOUND" bytes "$HOME/3-random.mp3" 65536 11
"$E2E_SOUND" tone "$work/whole.wav" 1 330
sox "$work/whole.wav" "$work/whole.flac"
head -c 20 "$work/whole.flac" >"$HOME/4-cut-short.flac"
# Last in the list, so that its end advances to nothing.
"$E2E_SOUND" tone "$HOME/5-playing.wav" 60 440

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 5

wait_for_play_button off
double_click_at 100 "$(file_row_y 4)"
wait_to_hear 440
wait_for_play_button on

for row in 1 2 3; do
  double_click_at 100 "$(file_row_y "$row")"
  sleep 0.5                # the file was refused
  wait_to_hear 440         # and the tone goes on
  wait_for_play_button on  # as the button shows
done
screenshot
wait_to_hear 440

double_click_at 100 "$(file_row_y 0)"
wait_to_hear 660
wait_to_hear 440 # rows 1 to 3 passed over
close_player

"$E2E_SOUND" tones "$(latest_capture)" 440 660@1.5 440
