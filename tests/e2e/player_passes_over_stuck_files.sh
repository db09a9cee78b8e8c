# As a user would, in a directory where a named pipe and a 2 GB zero-filled
# FLAC sit between two good files: the first file ends and the automatic
# advance passes over the pipe (refused at once, never opened) and the FLAC
# (given up after its probe's time limit) to the last file, while the window
# keeps drawing. Double-clicking the pipe shows why it does not play, over
# the foot of the list, and the last file plays on. Closing the window while
# the FLAC is being probed again ends the player at once, with status 0.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/1-low.wav" 3 440
mkfifo "$HOME/2-pipe.wav"
truncate -s 2G "$HOME/3-zeros.flac"
"$E2E_SOUND" tone "$HOME/4-high.wav" 60 990

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 4

double_click_at 100 "$(file_row_y 0)"
wait_to_hear 440
wait_to_hear 990 # the end of the first file passed over rows 1 and 2

# The message strip over the foot of the file list (10, 512, 380, 24).
message_shown() {
  case "$(pixels_at 12 514 376 20 || echo unreadable)" in
    *plain | unreadable) return 1 ;;
    *) return 0 ;;
  esac
}
message_shown && fail "a message before any file was refused"
double_click_at 100 "$(file_row_y 1)"
deadline=$((SECONDS + 60))
until message_shown; do
  check_deadline "$deadline" "no message for the refused pipe"
  sleep 0.1
done
screenshot
wait_to_hear 990

double_click_at 100 "$(file_row_y 2)"
closed_at=$(date +%s%N)
close_player
echo "the player ended $(( ($(date +%s%N) - closed_at) / 1000000 )) ms after its window was closed during a probe"

"$E2E_SOUND" tones "$(latest_capture)" 440@3 990
