#!/usr/bin/env bash
# install.sh SOURCE_DIR BUILD_DIR VERSION [PACKAGE_DIR]
# The installed files: exactly the expected set, nothing of the Debian packaging's among
# them, valid desktop entry, metadata and manual page, sharp icons, a binary that starts and
# shows its window. With PACKAGE_DIR, also the Debian packages built there: the binary package
# holds the same files with Debian's copyright and changelog in place of the licence, its
# fields are right, and lintian passes the source and binary packages without an error or a
# warning, pedantic tags included.
set -euo pipefail
source_dir=$1 build_dir=$2 version=$3 package_dir=${4:-}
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
share/doc/varnelo/LICENSE
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/ja/man1/varnelo.1.gz
share/man/man1/varnelo.1.gz
share/metainfo/$id.metainfo.xml"

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
check_that "install puts exactly the expected files in place" test "$installed" == "$expected"
[[ "$installed" == "$expected" ]] || diff <(echo "$expected") <(echo "$installed") || true

installed_files=$("$source_dir/tests/installed-files.sh" "$prefix" 2>&1) && valid=0 || valid=$?
sed 's/^/  /' <<<"$installed_files"
check_that "desktop entry, metadata and manual page are valid" test "$valid" -eq 0
check_that "LICENSE is the MIT licence" grep -q '^MIT License$' "$source_dir/LICENSE"
check_that "the installed licence is LICENSE" \
    cmp -s "$source_dir/LICENSE" "$prefix/share/doc/varnelo/LICENSE"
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

# The packages.
if [[ -n "$package_dir" ]]; then
    arch=$(dpkg --print-architecture)
    deb=$package_dir/varnelo_${version}_$arch.deb
    changes=$package_dir/varnelo_${version}_$arch.changes
    for file in "varnelo_$version.dsc" "varnelo_$version.tar.xz" "varnelo_${version}_$arch.deb" \
        "varnelo_${version}_$arch.buildinfo" "varnelo_${version}_$arch.changes"; do
        check_that "$file was built" test -s "$package_dir/$file"
    done
    field() { dpkg-deb -f "$deb" "$1"; }
    check_that "package name" test "$(field Package)" == varnelo
    check_that "Depends from dpkg-shlibdeps" grep -q 'libqt6widgets6' <<<"$(field Depends)"
    check_that "Depends on the Japanese font" grep -q 'fonts-ipafont-gothic' <<<"$(field Depends)"
    check_that "Recommends Qt's translations and Wayland plugin" \
        test "$(field Recommends)" == "qt6-translations-l10n, qt6-wayland"
    check_that "extended description" test "$(field Description | wc -l)" -gt 3
    check_that "Maintainer is the project" \
        test "$(field Maintainer)" == "The Varnelo developers <developers@varnelo.org>"
    lintian_out=$(lintian --pedantic --fail-on error,warning "$changes" 2>&1 \
        | grep -v 'running with root privileges' || true)
    check_that "lintian --pedantic reports nothing on the source and binary packages" \
        test -z "$lintian_out"
    [[ -z "$lintian_out" ]] || echo "$lintian_out"
    # debhelper's copyright and changelog instead of the licence; the lintian override where
    # this release's lintian knows the tag it overrides (Debian 13 on).
    expected_packaged=$( (grep -v '^share/doc/varnelo/LICENSE$' <<<"$expected"
        echo share/doc/varnelo/changelog.gz
        echo share/doc/varnelo/copyright
        if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
            echo share/lintian/overrides/varnelo
        fi) | LC_ALL=C sort)
    packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' \
        | LC_ALL=C sort)
    check_that "package holds the installed files under /usr, Debian's documents for the licence" \
        test "$packaged" == "$expected_packaged"
    [[ "$packaged" == "$expected_packaged" ]] \
        || diff <(echo "$expected_packaged") <(echo "$packaged") || true
    unpacked=$work/unpacked
    dpkg-deb -x "$deb" "$unpacked"
    check_that "packaged copyright is debian/copyright" \
        cmp -s "$source_dir/debian/copyright" "$unpacked/usr/share/doc/varnelo/copyright"
    check_that "packaged changelog is debian/changelog, of version $version" \
        grep -q "^varnelo ($version) " <(zcat "$unpacked/usr/share/doc/varnelo/changelog.gz")
fi

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
