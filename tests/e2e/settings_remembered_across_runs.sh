# As a user would, over two runs of the player in one HOME: the first slows an
# 8-second tone at 440 Hz to 75 % with the arrow keys, transposes it three
# semitones up with "+", plays it for a few seconds and is closed while it
# plays. The second opens with the same file paused where the first was
# closed (silence, the play button off, the file's name shown), and space plays
# the rest of it at the same speed and pitch: 523 Hz, the two runs' tone
# lasting together what the whole file lasts at 75 %.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/tone.wav" 8 440

# The tones the capture $1 holds, one line each: "<frequency> <seconds>".
tones_of() {
  "$E2E_SOUND" tones "$1" 523.3 | awk '/^tone/ { print $2, $8 }'
}

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1
point_at 200 400
press_keys Left 56 # 0.28 below the middle of the slider: 74.8 %
press_keys plus 3
double_click_at 100 "$(file_row_y 0)"
wait_to_hear 523.3
wait_for_capture "$(awk -v s="$(captured_seconds)" 'BEGIN { print s + 3 }')"
first=$(latest_capture)
close_player

start_player
wait_for_capture 1
# The file's name on the practice panel's line: the file is open.
deadline=$((SECONDS + 60))
until case "$(pixels_at 14 572 150 16 || echo unreadable)" in *plain | unreadable) false ;; *) true ;; esac; do
  check_deadline "$deadline" "the last file's name did not appear"
  sleep 0.1
done
wait_for_capture "$(awk -v s="$(captured_seconds)" 'BEGIN { print s + 1 }')"
"$E2E_SOUND" hears "$(latest_capture)" silence || fail "the last file plays before play is pressed"
[ "$(play_button_state)" = off ] || fail "the play button is on before play is pressed"
screenshot
press_keys space 1
wait_to_hear 523.3
wait_to_hear silence
wait_for_play_button off
close_player

before=$(tones_of "$first") || fail "the first run's capture is not the transposed tone alone"
after=$(tones_of "$(latest_capture)") || fail "the second run's capture is not the transposed tone alone"
echo "first run: $before; second run: $after"
# 8 s at 74.8 % last 10.7 s; a speed forgotten would give 8.8 s, a position
# forgotten 13.7 s.
awk -v a="${before#* }" -v b="${after#* }" 'BEGIN {
  total = a + b; printf "the tone lasted %.3f s in all\n", total; exit !(total > 10.3 && total < 11.1) }' ||
  fail "the two runs do not play the file once at 75 %"
