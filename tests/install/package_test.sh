#!/usr/bin/env bash
# `cmake --install` puts the programs, man pages, desktop entries and icons in place, and the .deb
# of `cpack -G DEB` holds the same, depends only on packages this Debian has, and its
# organisms-lab reproduces the seed 5 reference log byte for byte.
#
# The package is unpacked into a scratch root (dpkg -x) and its Depends are checked against the
# machine's package database (dpkg --dry-run), not installed into a debootstrap chroot: the
# chroot would download a Debian base system on every CI run for the same two answers.
set -euo pipefail
: "${BUILD:?} ${GOLDEN:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/organisms-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

installed_files=(
    bin/organisms
    bin/organisms-lab
    bin/organisms-explorer
    share/man/man1/organisms.1
    share/man/man1/organisms-lab.1
    share/man/man1/organisms-explorer.1
    share/applications/organisms.desktop
    share/applications/organisms-explorer.desktop
    share/icons/hicolor/32x32/apps/organisms.png
    share/icons/hicolor/64x64/apps/organisms.png
    share/icons/hicolor/128x128/apps/organisms.png
    share/icons/hicolor/256x256/apps/organisms.png
)

# The files under one prefix, and what each must be.
check_tree() {
    local prefix=$1 file side
    for file in "${installed_files[@]}"; do
        [ -f "$prefix/$file" ] || fail "$prefix/$file is missing"
    done
    for side in 32 64 128 256; do
        file=$prefix/share/icons/hicolor/${side}x$side/apps/organisms.png
        [ -f "$file" ] || continue
        python3 - "$file" "$side" <<'PY' || fail "$file is not a $side x $side PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
side = int(sys.argv[2])
sys.exit(not (data[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", data[16:24]) == (side, side)))
PY
    done
    # The figure itself: the body and its four marks in their colours on black, the diagonals'
    # blue last at the centre, and every size the same picture.
    local icons=$prefix/share/icons/hicolor colors
    colors=$(convert "$icons/32x32/apps/organisms.png" -unique-colors txt:- | awk 'NR > 1 {print $3}' | sort | tr '\n' ' ')
    [ "$colors" = "#000000 #0000AA #55FF55 #AA0000 #AAAAAA " ] || fail "the icon's colours are $colors"
    [ "$(convert "$icons/32x32/apps/organisms.png" -format '%[pixel:p{16,16}]' info:)" = "srgb(0,0,170)" ] ||
        fail "the icon's centre is not the diagonals' blue"
    for side in 64 128 256; do
        convert "$icons/${side}x$side/apps/organisms.png" -sample 32x32 "$work/sampled.png"
        compare -metric AE "$icons/32x32/apps/organisms.png" "$work/sampled.png" null: 2>/dev/null ||
            fail "the $side-pixel icon is not the 32-pixel one enlarged"
    done
    if command -v desktop-file-validate >/dev/null; then
        for file in "$prefix"/share/applications/*.desktop; do
            desktop-file-validate "$file" || fail "$file is not a valid desktop entry"
        done
    fi
    # The lab's page carries each command's options.
    for option in --seed --frames --log --seeds --out --plots; do
        grep -q -- "${option//-/\\\\-}" "$prefix/share/man/man1/organisms-lab.1" ||
            fail "organisms-lab.1 does not mention $option"
    done
}

cmake --install "$BUILD" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"

cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$work/cpack" >/dev/null
packages=("$work"/cpack/organisms_*.deb)
deb=${packages[0]}
[ -f "$deb" ] || { fail "cpack made no .deb"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "Depends does not name SDL2: $(dpkg-deb -f "$deb" Depends)"
if [ "$(id -u)" -eq 0 ]; then
    dpkg --dry-run -i "$deb" >"$work/dry-run" 2>&1 || {
        cat "$work/dry-run" >&2
        fail "the package's Depends cannot be met"
    }
else
    echo "not root: the Depends are not checked against the package database"
fi

root=$work/root
dpkg -x "$deb" "$root"
check_tree "$root/usr"
lab=$root/usr/bin/organisms-lab
if readelf -d "$lab" | grep -qE 'RUNPATH|RPATH'; then
    fail "the packaged organisms-lab carries a library path into the build"
fi
if ldd "$lab" | grep -q 'not found'; then
    fail "the packaged organisms-lab misses libraries: $(ldd "$lab" | grep 'not found')"
fi
"$lab" run --seed 5 --frames 3000 --log "$work/run.log"
cmp <(gzip -dc "$GOLDEN") "$work/run.log" || fail "the packaged organisms-lab's log differs from the reference"

[ "$failures" -eq 0 ] || exit 1
echo "package: $(basename "$deb") installs and reproduces the reference run"
