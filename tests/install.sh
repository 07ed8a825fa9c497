#!/usr/bin/env bash
# install.sh SOURCE_DIR BUILD_DIR
# The installed files: exactly the expected set, valid desktop entry and metadata, a binary
# that starts and shows its window; and the .deb made from them.
set -euo pipefail
source_dir=$1 build_dir=$2
id=org.varnelo.Varnelo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passes=0 failures=0
check_that() { # check_that DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passes=$((passes + 1))
    else
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}

expected="bin/varnelo
share/applications/$id.desktop
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/metainfo/$id.metainfo.xml"

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
check_that "install puts exactly the expected files in place" test "$installed" == "$expected"
[[ "$installed" == "$expected" ]] || diff <(echo "$expected") <(echo "$installed") || true

check_that "desktop entry is valid" desktop-file-validate "$prefix/share/applications/$id.desktop"
check_that "AppStream metadata is valid" appstreamcli validate --no-net \
    "$prefix/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 64 128; do
    got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
    check_that "icon $size px is ${size}x$size" test "$got" == "${size}x$size"
done
check_that "scalable icon is an SVG" grep -q '<svg ' "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
check_that "installed binary starts and shows its window" \
    "$source_dir/scripts/screenshot" "$prefix/bin/varnelo" "$work/installed.png"

# The package.
(cd "$build_dir" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/varnelo_*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
check_that "package name" test "$(field Package)" == varnelo
check_that "Depends from dpkg-shlibdeps" grep -q 'libqt6widgets6' <<<"$(field Depends)"
check_that "Depends on the Japanese font" grep -q 'fonts-ipafont-gothic' <<<"$(field Depends)"
check_that "Recommends Qt's translations and Wayland plugin" \
    grep -Eq 'qt6-translations-l10n.*qt6-wayland|qt6-wayland.*qt6-translations-l10n' \
    <<<"$(field Recommends)"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | LC_ALL=C sort)
check_that "package holds exactly the installed files under /usr" test "$packaged" == "$expected"
[[ "$packaged" == "$expected" ]] || diff <(echo "$expected") <(echo "$packaged") || true

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
