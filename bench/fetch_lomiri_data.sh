#!/bin/sh
# Puts the photographs of Debian's lomiri-wallpapers-16.04 into the folder given as $1, for the
# delay buffer benchmark's detailed natural-image sequence (large photographs of landscapes,
# plants and streets, with more fine detail than the skimage set). The package is downloaded and
# unpacked, never installed; nothing is written outside $1. Does nothing when the photographs are
# already there.
set -eu
dest=${1:?usage: fetch_lomiri_data.sh DEST}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
if [ -f "$dest/Bridge_by_Sander_Klootwijk.jpg" ]; then
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download lomiri-wallpapers-16.04 >/dev/null
dpkg-deb -x lomiri-wallpapers-16.04_*.deb unpacked
count=0
for photo in unpacked/usr/share/backgrounds/*.jpg; do
    [ -f "$photo" ] || continue
    cp "$photo" "$dest/"
    count=$((count + 1))
done
if [ "$count" -eq 0 ]; then
    echo "fetch_lomiri_data.sh: no photographs in the package" >&2
    exit 1
fi
echo "fetch_lomiri_data.sh: $count photographs in $dest" >&2
