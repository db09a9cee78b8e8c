# ALSA's own player into the capturing default device: the capture holds the
# file sample for sample.
source "$(dirname "$0")/harness.sh"

make_home
"$E2E_SOUND" noise "$work/noise.wav" 1.5 7
aplay -q "$work/noise.wav"
"$E2E_SOUND" match "$(latest_capture)" "$work/noise.wav"
