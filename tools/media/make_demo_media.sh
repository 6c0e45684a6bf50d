#!/bin/sh
# Renders the demo's sounds, music and logo movie from their text sources in tools/demo/media
# (the format is in its README.txt), beside those sources:
#   bgm/*.notes -> bgm/*.ogg     Ogg Vorbis, 44.1 kHz, with LOOPSTART and LOOPLENGTH comments
#   se/*.notes  -> se/*.opus     Ogg Opus, 48 kHz mono
#   voice*/*.say -> voice*/*.opus  spoken by espeak-ng
#   movie/logo_chime.notes and the pictures of logoframes -> movie/logo.webm (VP9 + Opus)
# Debian packages: sox, vorbis-tools, opus-tools, espeak-ng, ffmpeg (libvpx-vp9 and libopus),
# mkvtoolnix. Encoder output differs between versions, so the outputs are committed and the
# demo-data build only copies them; run this again only to change a file, then commit them.
# With the same encoders a run gives the same bytes: sox runs repeatable (-R: a fixed dither
# seed), the Ogg serials are fixed and ffmpeg writes bit-exact, on one thread.
#   tools/media/make_demo_media.sh LOGOFRAMES
# LOGOFRAMES is the built logoframes tool (build/<tree>/tools/logoframes).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
media=$here/../demo/media
font=$here/../../demo/font/9x18-ISO8859-1.bdf
logoframes=${1:?usage: make_demo_media.sh LOGOFRAMES (the built logoframes tool)}
for tool in sox oggenc vorbiscomment opusenc espeak-ng ffmpeg mkvpropedit; do
  command -v "$tool" >/dev/null || { echo "make_demo_media.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# freq PITCH: the frequency of a note name (A4 = 440 Hz) or of a number.
freq() {
  echo "$1" | awk '
    /^[0-9.]+$/ { print $1; exit }
    {
      n = index("C D EF G A B", substr($1, 1, 1)) - 1
      rest = substr($1, 2)
      if (substr(rest, 1, 1) == "#") { n++; rest = substr(rest, 2) }
      else if (substr(rest, 1, 1) == "b") { n--; rest = substr(rest, 2) }
      printf "%.3f\n", 440 * 2 ^ ((n - 9) / 12 + (rest - 4))
    }'
}

# render NOTES RATE OUT.wav: the note list as 16-bit mono at RATE; prints the loop start in
# seconds when the list has a "loop" line.
render() {
  notes=$1 rate=$2 out=$3
  i=0 effects="" loop=""
  parts=""
  # shellcheck disable=SC2034
  while read -r pitch seconds instrument gain; do
    case $pitch in
      ''|'#'*) continue ;;
      effects) effects="$seconds $instrument $gain"; continue ;;
      loop) loop=$seconds; continue ;;
    esac
    i=$((i + 1))
    part=$work/part_$i.wav
    if [ "$pitch" = - ] && [ -z "${instrument:-}" ]; then
      sox -R -n -r "$rate" -b 16 -c 1 "$part" trim 0 "$seconds"
    else
      case ${instrument:-sine} in
        *noise) synth="$instrument" ;;
        *) synth="$instrument $(freq "$pitch")" ;;
      esac
      # A short fade at both ends keeps the joins free of clicks.
      # shellcheck disable=SC2086
      sox -R -n -r "$rate" -b 16 -c 1 "$part" synth "$seconds" $synth fade q 0.004 "$seconds" 0.02 gain -3 gain "${gain:-0}"
    fi
    parts="$parts $part"
  done <"$notes"
  # shellcheck disable=SC2086
  sox -R $parts "$work/joined.wav"
  # shellcheck disable=SC2086
  sox -R "$work/joined.wav" -r "$rate" -b 16 -c 1 "$out" $effects
  rm -f $parts "$work/joined.wav"
  [ -z "$loop" ] || echo "$loop"
}

# Music: Vorbis with the loop from the "loop" line to the end.
for notes in "$media"/bgm/*.notes; do
  name=${notes%.notes}
  loop=$(render "$notes" 44100 "$work/music.wav")
  frames=$(soxi -s "$work/music.wav")
  start=$(awk -v s="${loop:-0}" 'BEGIN { printf "%d", s * 44100 }')
  oggenc --quiet --serial 1 -q 0 -c "LOOPSTART=$start" -c "LOOPLENGTH=$((frames - start))" -o "$name.ogg" "$work/music.wav"
done

# Sound effects: mono Opus.
for notes in "$media"/se/*.notes; do
  render "$notes" 48000 "$work/se.wav" >/dev/null
  opusenc --quiet --serial 1 --bitrate 32 "$work/se.wav" "${notes%.notes}.opus"
done

# Voice lines: the first line of a .say file is the espeak-ng voice, the second the text.
for say in "$media"/voice/*.say "$media"/voice_en/*.say; do
  voice=$(sed -n 1p "$say")
  sed -n 2p "$say" >"$work/line.txt"
  espeak-ng -v "$voice" -s 150 -f "$work/line.txt" -w "$work/voice.wav"
  sox -R "$work/voice.wav" -r 48000 -b 16 -c 1 "$work/voice48.wav" gain -n -3
  opusenc --quiet --serial 1 --bitrate 24 "$work/voice48.wav" "${say%.say}.opus"
done

# The logo movie: the pictures of logoframes with the stereo chime, 30 pictures a second.
mkdir "$work/frames"
"$logoframes" "$font" "$work/frames"
render "$media/movie/logo_chime.notes" 48000 "$work/chime.wav" >/dev/null
ffmpeg -v error -y -fflags +bitexact -framerate 30 -i "$work/frames/frame_%03d.png" -i "$work/chime.wav" \
  -map 0:v -map 1:a -ac 2 -c:a libopus -b:a 48k -c:v libvpx-vp9 -b:v 150k -deadline good -cpu-used 4 -g 30 \
  -pix_fmt yuv420p -flags +bitexact -fflags +bitexact -threads 1 -t 3 -f webm "$media/movie/logo.webm" </dev/null
# The sound track declares no bit depth (ffmpeg writes 16).
mkvpropedit --quiet "$media/movie/logo.webm" --edit track:a1 --delete bit-depth
