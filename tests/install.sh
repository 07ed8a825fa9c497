#!/usr/bin/env bash
# install.sh SOURCE_DIR BUILD_DIR LINTIAN_OVERRIDES VERSION
# The installed files: exactly the expected set, valid desktop entry, metadata and manual
# page, sharp icons, a binary that starts and shows its window; and the .deb made from
# them, which lintian passes without an error or a warning.
set -euo pipefail
source_dir=$1 build_dir=$2 lintian_overrides=$3 version=$4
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
share/doc/varnelo/changelog.gz
share/doc/varnelo/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/lintian/overrides/varnelo
share/man/man1/varnelo.1.gz
share/metainfo/$id.metainfo.xml"
# The lintian override comes only where lintian knows the tag it overrides.
[[ "$lintian_overrides" == ON ]] || expected=$(grep -v '^share/lintian/' <<<"$expected")

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
check_that "install puts exactly the expected files in place" test "$installed" == "$expected"
[[ "$installed" == "$expected" ]] || diff <(echo "$expected") <(echo "$installed") || true

check_that "desktop entry is valid" desktop-file-validate "$prefix/share/applications/$id.desktop"
# --strict: any issue above the pedantic hints fails, with two exceptions that each version
# names for itself. AppStream 1.0 lets a project without a homepage say so; AppStream 0.16
# (Debian 12) predates the <developer> element and calls it unknown.
appstream_valid() {
    local metainfo=$1 out
    if appstreamcli validate --help | grep -q -- '--override' \
        && out=$(appstreamcli validate --no-net --strict \
            --override=url-homepage-missing=pedantic "$metainfo" 2>&1); then
        return 0
    fi
    out=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) && return 0
    echo "$out"
    [[ "$(appstreamcli --version)" == *" 0."* ]] \
        && [[ "$(grep -E '^[EWI]:' <<<"$out")" == "I: $id:"*": unknown-tag developer" ]]
}
check_that "AppStream metadata is valid" appstream_valid "$prefix/share/metainfo/$id.metainfo.xml"
check_that "AppStream licence is MIT, as the LICENSE file" \
    grep -q '<project_license>MIT</project_license>' "$prefix/share/metainfo/$id.metainfo.xml"
check_that "LICENSE is the MIT licence" grep -q '^MIT License$' "$source_dir/LICENSE"
man_warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$prefix/share/man/man1/varnelo.1.gz" 2>&1 >/dev/null)
check_that "manual page renders without a warning" test -z "$man_warnings"
[[ -z "$man_warnings" ]] || echo "$man_warnings"
check_that "manual page names the environment it honours" \
    grep -q 'QT_SCALE_FACTOR' <(zcat "$prefix/share/man/man1/varnelo.1.gz")
check_that "copyright file is machine-readable" \
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$prefix/share/doc/varnelo/copyright"
check_that "changelog is a Debian changelog of version $version" \
    grep -q "^varnelo ($version) " <(zcat "$prefix/share/doc/varnelo/changelog.gz")
for size in 16 32 48 64 128; do
    got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
    check_that "icon $size px is ${size}x$size" test "$got" == "${size}x$size"
done
check_that "scalable icon is an SVG" grep -q '<svg ' "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
# The large icons are drawn, not enlarged: their rim has antialiased edge pixels (alpha
# between 0 and 255), and they are not the 32 px picture scaled by whole pixels.
icon=$prefix/share/icons/hicolor/128x128/apps/$id.png
alpha_levels=$(convert "$icon" -alpha extract -format %k info:)
check_that "128 px icon has antialiased edges ($alpha_levels alpha levels)" test "$alpha_levels" -gt 8
convert "$prefix/share/icons/hicolor/32x32/apps/$id.png" -filter point -resize 128x128 "$work/blocky.png"
differing=$(compare -metric AE "$icon" "$work/blocky.png" null: 2>&1 || true)
check_that "128 px icon is not the 32 px one enlarged ($differing pixels differ)" \
    test "${differing%%.*}" -gt 500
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
check_that "extended description" test "$(field Description | wc -l)" -gt 3
maintainer="The Varnelo developers <developers@varnelo.org>"
[[ -n "${DEBFULLNAME:-}" && -n "${DEBEMAIL:-}" ]] && maintainer="$DEBFULLNAME <$DEBEMAIL>"
check_that "Maintainer is $maintainer" test "$(field Maintainer)" == "$maintainer"
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true)
check_that "lintian reports no error and no warning" test -z "$lintian_out"
[[ -z "$lintian_out" ]] || echo "$lintian_out"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | LC_ALL=C sort)
check_that "package holds exactly the installed files under /usr" test "$packaged" == "$expected"
[[ "$packaged" == "$expected" ]] || diff <(echo "$expected") <(echo "$packaged") || true

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
