# A seek while a tone plays, measured in the captured sound: a file of 400 Hz for
# 10 s and then 900 Hz is played, paused and played again with space, and a click
# on the waveform at 15 s jumps into the 900 Hz. The pause's delay from the key to
# silence is the key's way and the device's buffer; beyond that delay the old tone
# must end within 0.15 s and the new be heard within 0.2 s, with margins of 0.3 s
# for a busy machine, and no sample may step more than the tones' own. Then "["
# sets A where the sound is, and the loop button loops from there to the end:
# the sound goes on through both without a dip.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" staircase "$HOME/two-tones.wav" 10 400 900

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1

double_click_at 100 "$(file_row_y 0)"
wait_to_hear 400
sleep 1
paused_at=$(captured_seconds)
xdotool key space
wait_to_hear silence 30
xdotool key space
wait_to_hear 400 30
sleep 1

# The waveform spans x 10 to 390 of the window for the file's 20 s.
sought_at=$(captured_seconds)
click_at $((10 + 380 * 15 / 20)) 622
wait_to_hear 900 30
wait_for_capture "$(awk -v t="$sought_at" 'BEGIN { print t + 2.5 }')" 30
screenshot
"$E2E_SOUND" seek "$(latest_capture)" "$paused_at" "$sought_at" 400 900 0.45 0.5 \
  || fail "the seek was not clean"

edited_at=$(captured_seconds)
xdotool key bracketleft
sleep 0.5
click_at 30 668
wait_for_capture "$(awk -v t="$edited_at" 'BEGIN { print t + 2.5 }')" 30
"$E2E_SOUND" unbroken "$(latest_capture)" "$edited_at" 2 900 || fail "the loop set dipped"
close_player
