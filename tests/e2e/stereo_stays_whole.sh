# The channels' phases are rebuilt together. A mono file, a stereo mix, a file
# whose two channels are the same and an excerpt of a recorded mix, played one
# after the other at 75% in "Time scaling", again at 151% in "Pitch shifting"
# and in "Both": the captured channels are equal sample for sample but for the
# mix and the recording, three times each, whose L/R correlations stay within
# 0.1 of their files'. The recording's excerpt is coherent between its
# channels only in part (reverb and wideners): with such bins set free, its
# correlation of 0.29 came out at 0.06 at 75% and at -0.02 at 151% in "Pitch
# shifting" (razuzid-render, the same chain).
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" chord "$HOME/a-mono.wav" 3 1
"$E2E_SOUND" stereo "$HOME/b-stereo.wav" 3
"$E2E_SOUND" chord "$HOME/c-same.wav" 3 2
sox /usr/share/hyperrogue/music/hr3-crossroads.ogg -b 16 "$HOME/d-recording.wav" trim 12 4 ||
  fail "cannot cut the recording (Debian's hyperrogue-music)"

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 4

point_at 200 400
press_keys Down 55 # -0.275 on the slider: 75%
double_click_at 100 "$(file_row_y 0)" # then the next three, and no further
wait_to_hear sound
wait_to_hear silence 90

click_at 200 30      # the playback-mode box
choose_menu_item 2 1 # "Pitch shifting", from "Time scaling"
point_at 200 400
press_keys Up 100    # 0.225 on the slider: 151%
double_click_at 100 "$(file_row_y 0)"
wait_to_hear sound
wait_to_hear silence 90

click_at 200 30      # and "Both", faster and higher at once
choose_menu_item 3 2
double_click_at 100 "$(file_row_y 0)"
wait_to_hear sound
wait_to_hear silence 90
close_player

# Sound with equal channels: the two files with them at 4 s each, then 3 s and 2 s.
"$E2E_SOUND" channels "$(latest_capture)" 6 15 "$HOME/b-stereo.wav" "$HOME/d-recording.wav"
