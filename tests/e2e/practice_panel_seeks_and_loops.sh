# The practice panel as a user works with it, on a staircase of eight 2-second
# steps (300 Hz up to 1000 Hz, so the capture tells where in the file it plays):
# a click on the waveform plays step 5; a drag over steps 2 and 3 loops them for
# several periods; Escape clears the loop, and "[" on step 6 and "]" on step 7
# loop those two.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" staircase "$HOME/stairs.wav" 2 300 400 500 600 700 800 900 1000

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1

double_click_at 100 "$(file_row_y 0)"
wait_to_hear 300

# The waveform spans x 10 to 390 of the window for the file's 16 s, y 592 to 652.
wave_x() { awk -v t="$1" 'BEGIN { printf "%d", 10 + 380 * t / 16 }'; }
click_at "$(wave_x 11)" 622
wait_to_hear 800 30
screenshot

# The toolkit sees a drag in pointer motions apart in time.
point_at "$(wave_x 4.1)" 622
sleep 0.2
xdotool mousedown 1
for t in 4.5 5.5 6.5 7.5 7.9; do
  sleep 0.1
  point_at "$(wave_x "$t")" 622
done
sleep 0.2
xdotool mouseup 1
for round in 1 2 3; do
  wait_to_hear 500 30
  wait_to_hear 600 30
done
"$E2E_X11" screenshot "$E2E_ARTEFACTS/$test_name-loop.png" "$window_id"

xdotool key Escape
wait_to_hear 700 30 # past B, the loop gone
click_at "$(wave_x 12.3)" 622
wait_to_hear 900 30
xdotool key bracketleft
wait_to_hear 1000 30
# B a second into the step, so that the loop holds more of it than the quarter
# second a check hears, however late a busy machine polls.
sleep 1
xdotool key bracketright
for round in 1 2; do
  wait_to_hear 900 30
  wait_to_hear 1000 30
done
close_player
