#!/usr/bin/env bash
# Plays real media files from Debian packages (and files derived from them in the shapes
# Windows writes) through the media device, and compares Length and the end of playback
# with the truth: fluidsynth's own rendering for MIDI, ffprobe for everything else.
# Prints one line a file and a summary. Not part of the test suite: it installs packages
# and takes minutes.
#   bash bench/corpus/run-corpus.sh [output-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD

MEDIA_PACKAGES=(openttd-openmsx planetblupi-music-midi opencv-doc sound-icons alsa-utils)
TOOLS=(fluidsynth ffmpeg sox python3)
missing=()
for p in "${MEDIA_PACKAGES[@]}" "${TOOLS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash scripts/install-deps.sh

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release --target corpus_play >/dev/null
PLAY=$ROOT/build-release/bench/corpus/corpus_play

OUT=${1:-$(mktemp -d)}
mkdir -p "$OUT/derived" "$OUT/render"
FILES=$OUT/files.txt
: > "$FILES"
for p in "${MEDIA_PACKAGES[@]}"; do
  dpkg -L "$p" | grep -iE '\.(mid|midi|wav|avi|mp3)$' | while read -r f; do [ -f "$f" ] && echo "$f"; done >> "$FILES"
done

# Derived files: the shapes and codecs Windows programs write, from one real sound and
# one real video.
WAV=$(grep -m1 -i 'Front_Center.wav' "$FILES" || grep -m1 -i '\.wav$' "$FILES")
AVI=$(grep -m1 -i 'Megamind.avi' "$FILES" || grep -m1 -i '\.avi$' "$FILES")
D=$OUT/derived
# A codec this ffmpeg lacks leaves its file out.
ff() { ffmpeg -hide_banner -loglevel error -y "$@" || echo "skipped: ${*: -1}" >&2; }
if [ -n "$WAV" ]; then
  # 11025 Hz 8-bit mono of an odd sample count: the data chunk gets its pad byte.
  ff -i "$WAV" -ac 1 -ar 11025 -af "atrim=end_sample=13231" -c:a pcm_u8 "$D/odd_u8.wav"
  ff -i "$WAV" -ac 1 -ar 22050 -c:a adpcm_ima_wav "$D/ima_adpcm.wav"
  ff -i "$WAV" -ac 2 -ar 22050 -c:a adpcm_ima_wav "$D/ima_adpcm_stereo.wav"
  ff -i "$WAV" -ac 1 -ar 22050 -c:a adpcm_ms "$D/ms_adpcm.wav"
  ff -i "$WAV" -ac 1 -ar 8000 -af "atrim=end_sample=8001" -c:a pcm_mulaw "$D/mulaw_odd.wav"
  ff -i "$WAV" -ac 1 -ar 8000 -c:a pcm_alaw "$D/alaw.wav"
  ff -i "$WAV" -ac 1 -ar 8000 -c:a libgsm_ms "$D/gsm.wav"
  ff -i "$WAV" -ac 1 -ar 22050 -c:a libmp3lame -b:a 64k "$D/mp3_in.wav"
  ff -i "$WAV" -ac 2 -ar 44100 -c:a pcm_s16le -rf64 never -map_metadata -1 "$D/s16.wav"
fi
if [ -n "$AVI" ]; then
  V=(-i "$AVI" -t 2 -an -vf scale=160:120)
  ff "${V[@]}" -c:v rawvideo -pix_fmt rgb555le "$D/rgb16.avi"
  ff "${V[@]}" -c:v rawvideo -pix_fmt bgr24 "$D/rgb24.avi"
  ff "${V[@]}" -c:v rawvideo -pix_fmt bgra "$D/rgb32.avi"
  ff "${V[@]}" -c:v rawvideo -pix_fmt pal8 "$D/rgb8.avi"
  ff "${V[@]}" -c:v msvideo1 "$D/msvideo1.avi"
  ff "${V[@]}" -c:v cinepak "$D/cinepak.avi"
  ff -i "$AVI" -t 2 -vf scale=160:120 -c:v mjpeg -ar 22050 -c:a adpcm_ima_wav "$D/mjpeg_ima.avi"
fi
ls "$D"/* >> "$FILES"

# The device, beside the truth.
RESULT=$OUT/device.tsv
tr '\n' '\0' < "$FILES" | xargs -0 env QT_QPA_PLATFORM=offscreen CORPUS_TIMEOUT_MS=900000 "$PLAY" > "$RESULT" 2>/dev/null &
DEVICE=$!

# The truth.
SF=$(ls /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2 2>/dev/null | head -1)
TRUTH=$OUT/truth.tsv
: > "$TRUTH"
n=0
while read -r f; do
  n=$((n + 1))
  case "${f,,}" in
  *.mid | *.midi)
    r=$OUT/render/$n.wav
    fluidsynth -ni -q -r 44100 -F "$r" "$SF" "$f" >/dev/null 2>&1 || true
    # Where the rendering's sound ends (the renderer keeps going in silence for a while).
    end=$(sox "$r" -t wav - reverse 2>/dev/null | sox -t wav - -n silence 1 0.001 0.05% stat 2>&1 |
      awk '/^Length/ {print $3}' || true)
    rm -f "$r"
    printf '%s\t%s\n' "$f" "${end:-nan}" >> "$TRUTH"
    ;;
  *)
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" 2>/dev/null | head -1 || true)
    printf '%s\t%s\n' "$f" "${d:-nan}" >> "$TRUTH"
    ;;
  esac
done < "$FILES"

wait "$DEVICE"

python3 "$ROOT/bench/corpus/table.py" "$TRUTH" "$RESULT"
