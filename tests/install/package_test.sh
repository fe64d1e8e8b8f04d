#!/usr/bin/env bash
# `cmake --install` puts the programs, man pages, desktop entries and icons in place, and the .deb
# of `cpack -G DEB` holds the same, depends only on packages this Debian has, and its
# organisms-lab reproduces the seed 5 reference log byte for byte, as does its Python module
# (when built; PYTHON_MODULE names the interpreter) from Debian's python3 path.
#
# The package is unpacked into a scratch root (dpkg -x) and its Depends are checked against the
# machine's package database (dpkg --dry-run), not installed into a debootstrap chroot: the
# chroot would download a Debian base system on every CI run for the same two answers.
set -euo pipefail
: "${BUILD:?} ${GOLDEN:?}"
python=${PYTHON_MODULE:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/organisms-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

icon_sides=(16 22 24 32 48 64 128 256)
installed_files=(
    bin/organisms
    bin/organisms-lab
    bin/organisms-explorer
    share/man/man1/organisms.1.gz
    share/man/man1/organisms-lab.1.gz
    share/man/man1/organisms-explorer.1.gz
    share/applications/organisms.desktop
    share/applications/organisms-explorer.desktop
    share/icons/hicolor/scalable/apps/organisms.svg
    share/metainfo/org.example.organisms.metainfo.xml
    share/doc/organisms/copyright
    share/doc/organisms/changelog.gz
)
for side in "${icon_sides[@]}"; do
    installed_files+=("share/icons/hicolor/${side}x$side/apps/organisms.png")
done

# The files under one prefix, and what each must be.
check_tree() {
    local prefix=$1 file side
    for file in "${installed_files[@]}"; do
        [ -f "$prefix/$file" ] || fail "$prefix/$file is missing"
    done
    if [ -n "$python" ]; then
        for file in __init__.py '_organisms.cpython-*.so'; do
            # the glob names the module whatever its ABI tag
            compgen -G "$prefix/lib/python3/dist-packages/organisms/$file" >/dev/null ||
                fail "$prefix/lib/python3/dist-packages/organisms/$file is missing"
        done
    fi
    # Each size is the figure drawn anew at that size (never another size enlarged): its body and
    # four marks in their colours on a transparent background, the diagonals' blue last at the
    # centre, the cross one pixel short of each edge.
    local icons=$prefix/share/icons/hicolor colors
    for side in "${icon_sides[@]}"; do
        file=$icons/${side}x$side/apps/organisms.png
        [ -f "$file" ] || continue
        [ "$(identify -format '%w %h' "$file")" = "$side $side" ] || fail "$file is not $side x $side"
        colors=$(convert "$file" -unique-colors txt:- | awk 'NR > 1 {print $3}' | sort | tr '\n' ' ')
        [ "$colors" = "#00000000 #0000AAFF #55FF55FF #AA0000FF #AAAAAAFF " ] ||
            fail "the $side-pixel icon's colours are $colors"
        [ "$(convert "$file" -format '%[pixel:p{'$((side / 2))','$((side / 2))'}]' info:)" = "srgba(0,0,170,1)" ] ||
            fail "the $side-pixel icon's centre is not the diagonals' blue"
        [ "$(convert "$file" -format '%[pixel:p{'$((side / 2))',1}] %[pixel:p{'$((side / 2))',0}]' info:)" = "srgba(170,0,0,1) srgba(0,0,0,0)" ] ||
            fail "the $side-pixel icon's cross does not stop one pixel short of its edge"
    done
    grep -q '<circle' "$icons/scalable/apps/organisms.svg" || fail "the SVG icon has no body"
    for page in organisms organisms-lab organisms-explorer; do
        gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip"
    done
    for section in SYNOPSIS "EXIT STATUS" FILES; do
        for page in organisms organisms-lab organisms-explorer; do
            gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.SH \"\?$section" ||
                fail "$page.1 has no $section section"
        done
    done
    if command -v desktop-file-validate >/dev/null; then
        for file in "$prefix"/share/applications/*.desktop; do
            desktop-file-validate "$file" || fail "$file is not a valid desktop entry"
        done
    fi
    # The lab's page carries each command's options.
    for option in --seed --frames --log --seeds --out --plots; do
        gzip -dc "$prefix/share/man/man1/organisms-lab.1.gz" | grep -q -- "${option//-/\\\\-}" ||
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
# The lab's manifests take their SHA-256 from nettle.
dpkg-deb -f "$deb" Depends | grep -q libnettle || fail "Depends does not name nettle: $(dpkg-deb -f "$deb" Depends)"
if [ "$(id -u)" -eq 0 ]; then
    dpkg --dry-run -i "$deb" >"$work/dry-run" 2>&1 || {
        cat "$work/dry-run" >&2
        fail "the package's Depends cannot be met"
    }
else
    echo "not root: the Depends are not checked against the package database"
fi

# Debian's own checks of a package and of its AppStream metadata, as a distribution runs them.
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || {
        cat "$work/lintian" >&2
        fail "lintian reports errors or warnings"
    }
else
    fail "lintian is not installed (tools/install-deps)"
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
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.organisms.metainfo.xml" >"$work/appstream" 2>&1 || {
    cat "$work/appstream" >&2
    fail "appstreamcli does not validate the metainfo"
}
for program in organisms-lab organisms-explorer; do
    [ "$("$root/usr/bin/$program" --version)" = "$program $(dpkg-deb -f "$deb" Version)" ] ||
        fail "$program --version does not print the package's version"
done
"$lab" run --seed 5 --frames 3000 --log "$work/run.log"
cmp <(gzip -dc "$GOLDEN") "$work/run.log" || fail "the packaged organisms-lab's log differs from the reference"
if [ -n "$python" ]; then
    PYTHONPATH=$root/usr/lib/python3/dist-packages "$python" -c '
import sys, organisms
assert organisms.__file__.startswith(sys.argv[1]), organisms.__file__
for line in organisms.run(5, 3000).log_lines():
    print(line)' "$root" >"$work/module.log"
    cmp <(gzip -dc "$GOLDEN") "$work/module.log" || fail "the packaged Python module's log differs from the reference"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package: $(basename "$deb") installs and reproduces the reference run"
