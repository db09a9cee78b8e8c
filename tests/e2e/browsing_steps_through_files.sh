# As a user would, in a directory of three short tones (one frequency per
# file, so the capture tells which file played): play the first, Next, Prev;
# then the first file ends and the others follow by themselves, and nothing
# comes after the last. Each tone lasts long enough that a click made on
# hearing it lands well before it ends, also on a loaded machine.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/1-low.wav" 3 440
"$E2E_SOUND" tone "$HOME/2-middle.wav" 3 660
"$E2E_SOUND" tone "$HOME/3-high.wav" 3 990

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 3

double_click_at 100 "$(file_row_y 0)"
wait_to_hear 440
click_at 230 700 # Next
wait_to_hear 660
click_at 170 700 # Prev
wait_to_hear 440
screenshot
wait_to_hear 990
wait_to_hear silence
# Sound time enough for a fourth file to start, if one wrongly did.
wait_for_capture "$(awk -v s="$(captured_seconds)" 'BEGIN { print s + 1.5 }')"
close_player

"$E2E_SOUND" tones "$(latest_capture)" 440 660 440@3 660@3 990@3
