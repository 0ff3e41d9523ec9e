#!/usr/bin/env bash
# Generates the MP3 and video files the audio and video tests read, and what ffprobe reads in them: for each
# MP3 a line "file rate channels samples", samples being the frames ffprobe decodes (encoder delay and
# padding removed, as the player must).
# Usage: make_fixtures.sh OUTDIR
set -euo pipefail
out="$1"
mkdir -p "$out"
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

tone() {  # name rate channels seconds codec-args...
  local name="$1" rate="$2" ch="$3" secs="$4"
  shift 4
  "${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=${rate}:duration=${secs}" -ac "$ch" \
    -c:a libmp3lame "$@" "$out/$name.mp3"
}

tone mono22_cbr 22050 1 2.5 -b:a 48k
tone stereo44_cbr 44100 2 3.2 -b:a 128k
tone stereo44_vbr 44100 2 4.1 -q:a 4
tone mono22_vbr 22050 1 1.7 -q:a 6
tone mono44_vbr 44100 1 0.3 -q:a 2
tone stereo22_vbr 22050 2 2.2 -q:a 5
# With an ID3v2 tag in front of the audio, as exported by sound editors.
tone tagged 44100 1 1.0 -b:a 96k -id3v2_version 3 -metadata title=Histoire -metadata artist=storywall
# A narration-like clip long enough to be streamed: a rising tone, so each moment sounds different.
"${ff[@]}" -f lavfi -i "aevalsrc=0.5*sin(2*PI*(200+20*t)*t):s=22050:d=24" -ac 1 -c:a libmp3lame -b:a 32k \
  "$out/long_mono.mp3"

: > "$out/probe.txt"
for f in "$out"/*.mp3; do
  fmt=$(ffprobe -v error -select_streams a -show_entries stream=sample_rate,channels -of csv=p=0 "$f" | tr ',' ' ')
  n=$(ffprobe -v error -select_streams a -show_entries frame=nb_samples -of csv=p=0 "$f" | awk '{s+=$1} END {print s}')
  echo "$(basename "$f") $fmt $n" >> "$out/probe.txt"
done

# A video of 1 s red then 1 s blue at 10 frames per second.
"${ff[@]}" -filter_complex \
  "color=c=red:s=32x24:r=10:d=1[r];color=c=blue:s=32x24:r=10:d=1[b];[r][b]concat=n=2:v=1:a=0[v]" \
  -map "[v]" -c:v mpeg4 -q:v 2 -pix_fmt yuv420p "$out/red_blue.mp4"
# The same in H.264 with reordered (B) frames, as phone and web videos are.
"${ff[@]}" -filter_complex \
  "color=c=red:s=32x24:r=10:d=1[r];color=c=blue:s=32x24:r=10:d=1[b];[r][b]concat=n=2:v=1:a=0[v]" \
  -map "[v]" -c:v libx264 -preset fast -bf 2 -pix_fmt yuv420p "$out/red_blue_h264.mp4"
# A picture size that is no multiple of the converter's blocks (like the 540 wide window).
"${ff[@]}" -filter_complex \
  "color=c=red:s=54x30:r=10:d=1[r];color=c=blue:s=54x30:r=10:d=1[b];[r][b]concat=n=2:v=1:a=0[v]" \
  -map "[v]" -c:v libx264 -preset fast -pix_fmt yuv420p "$out/red_blue_54x30.mp4"
# The H.264 one with its index before the pictures (as the home video is made), so that a cut copy still opens.
"${ff[@]}" -i "$out/red_blue_h264.mp4" -c copy -movflags +faststart "$out/red_blue_faststart.mp4"
# A raw H.264 stream: no container, so no length is known before the pictures run out.
"${ff[@]}" -f lavfi -i "color=c=red:s=32x24:r=10:d=1" -c:v libx264 -preset fast -pix_fmt yuv420p -f h264 \
  "$out/red_raw.h264"
