# As a user would, with an 8-second tone at 440 Hz slowed to 75 % by the arrow
# keys: while it plays "+" transposes it a semitone up (466 Hz) and "-", pressed
# twice, back (440 Hz) and a semitone below (415 Hz), the whole file still
# lasting 8 s at 75 %;
# Backspace then puts the speed and the transposition back, and the file plays
# again at 440 Hz in its own 8 s. Both channels carry the same tone throughout.
source "$(dirname "$0")/harness.sh"

start_display
make_home
"$E2E_SOUND" tone "$HOME/tone.wav" 8 440

start_player
wait_for_capture 1 # the device runs
wait_for_file_rows 1
point_at 200 400
press_keys Left 56 # 0.28 below the middle of the slider: 74.8 %
double_click_at 100 "$(file_row_y 0)"
wait_to_hear 440
press_keys plus 1
wait_to_hear 466.2
press_keys minus 1
wait_to_hear 440
press_keys minus 1
wait_to_hear 415.3
screenshot
wait_to_hear silence
wait_for_play_button off

press_keys BackSpace 1
double_click_at 100 "$(file_row_y 0)"
wait_to_hear 440
wait_to_hear silence
close_player

# The tones found, less the short mixtures where one transposition gives way
# to the next (the phase vocoder's window overlaps both), in order; the five
# parts at 74.8 %, 10.7 s had the file played at that speed, 8 s had it not.
capture=$(latest_capture)
"$E2E_SOUND" tones "$capture" >"$work/tones" || true
cat "$work/tones"
awk -v want="440 466.2 440 415.3 440" '
  /^tone/ && $8 >= 0.3 { f[++n] = $2; d[n] = $8 }
  END {
    k = split (want, w, " ")
    if (n != k) { printf "%d tones, not %d\n", n, k; exit 1 }
    for (i = 1; i <= k; ++i)
      if (f[i] < 0.99 * w[i] || f[i] > 1.01 * w[i]) { printf "tone %d at %s Hz, not %s Hz\n", i, f[i], w[i]; exit 1 }
    slow = d[1] + d[2] + d[3] + d[4]
    printf "the tone at 74.8 %% lasted %.3f s, at 100 %% %.3f s\n", slow, d[5]
    exit !(slow > 9.8 && slow < 11.1 && d[5] > 7.6 && d[5] < 8.2)
  }' "$work/tones" || fail "not the tones, or not the speeds, the keys set"
"$E2E_SOUND" channels "$capture" 0 15 "$HOME/tone.wav" || fail "the channels differ"
