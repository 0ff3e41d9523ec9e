#!/usr/bin/env bash
# Generates the binary files of the content validator tests with ffmpeg: ten target pictures (black and white
# blocks of random noise, each with its own seed, so they are rich in strong corners and unlike one another),
# a flat grey picture, a stripe pattern that repeats, a short MP3 and a short video.
# Usage: make_fixtures.sh OUTDIR
set -euo pipefail
out="$1"
mkdir -p "$out"
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
blocks="lutyuv=y='if(gt(val,128),235,16)':u=128:v=128,scale=240:240:flags=neighbor"
for i in 0 1 2 3 4 5 6 7 8 9; do
  "${ff[@]}" -f lavfi -i "color=c=gray:s=60x60:d=1,noise=alls=100:allf=u:all_seed=$((i + 1)),$blocks" \
    -frames:v 1 -q:v 3 "$out/target$i.jpg"
done
"${ff[@]}" -f lavfi -i "color=c=0x808080:s=480x480:d=1" -frames:v 1 -q:v 3 "$out/flat.jpg"
"${ff[@]}" -f lavfi -i "nullsrc=s=480x480:d=1,geq=lum='if(lt(mod(X,24),12)*lt(mod(Y,24),12)+gte(mod(X,24),12)*gte(mod(Y,24),12),235,16)':cb=128:cr=128" \
  -frames:v 1 -q:v 3 "$out/checker.jpg"
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=0.5" -ac 1 -c:a libmp3lame -b:a 48k \
  "$out/tone.mp3"
"${ff[@]}" -f lavfi -i "testsrc=size=64x48:rate=10:duration=4" -c:v libx264 -g 10 -pix_fmt yuv420p -movflags +faststart \
  "$out/home.mp4"
