# A steady 500 Hz tone played at 75% in "Time scaling" is switched, while it
# plays, to "Both", then "Pitch shifting", then "Time scaling" again: the
# captured sound keeps the level of every 10 ms of each channel within 1 dB of
# its median, the channels alike (the switch to "Both" used to drop it by 11 dB).
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/tone.wav" 16 500

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1

point_at 200 400
press_keys Down 55 # -0.275 on the slider: 75%
double_click_at 100 "$(file_row_y 0)"
wait_to_hear sound

# Each switch after at least a second more of sound; the tone lasts 16 s at
# speed 1 and longer at 75%, far beyond what the three switches take.
switch_mode() { # item to choose, item chosen now
  wait_for_capture "$(awk -v s="$(captured_seconds)" 'BEGIN { print s + 1 }')"
  click_at 200 30 # the playback-mode box
  choose_menu_item "$1" "$2"
}
switch_mode 3 1 # "Both"
switch_mode 2 3 # "Pitch shifting"
switch_mode 1 2 # "Time scaling"
wait_for_capture "$(awk -v s="$(captured_seconds)" 'BEGIN { print s + 1 }')"
wait_to_hear sound
wait_to_hear silence 90
close_player

# The switches were made while the tone played: 500 Hz, then 375 Hz in "Both"
# and "Pitch shifting" alike, then 500 Hz again.
"$E2E_SOUND" tones "$(latest_capture)" 500 375 500
"$E2E_SOUND" steady "$(latest_capture)" 0.5
