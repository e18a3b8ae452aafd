#!/bin/sh
# Puts the photographs of Debian's python3-skimage data files into the folder given as $1, for the
# delay buffer benchmark's natural-image sequence. The package is downloaded and unpacked, never
# installed; nothing is written outside $1. Does nothing when the photographs are already there.
set -eu
dest=${1:?usage: fetch_skimage_data.sh DEST}
# Made absolute before the script moves into its scratch folder.
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
if [ -f "$dest/astronaut.png" ]; then
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download python3-skimage >/dev/null
dpkg-deb -x python3-skimage_*.deb unpacked
data=$(find unpacked -type d -path '*/skimage/data' | head -n 1)
if [ -z "$data" ]; then
    echo "fetch_skimage_data.sh: no skimage/data folder in the package" >&2
    exit 1
fi
for photo in astronaut.png coffee.png chelsea.png rocket.jpg motorcycle_left.png hubble_deep_field.jpg \
             coins.png camera.png ihc.png grass.png gravel.png brick.png; do
    if [ -f "$data/$photo" ]; then
        cp "$data/$photo" "$dest/"
    fi
done
echo "fetch_skimage_data.sh: photographs in $dest" >&2
