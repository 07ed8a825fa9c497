#!/usr/bin/env bash
# reproducible.sh SOURCE_DIR PACKAGE_DIR
# The Debian packages are the same to the byte whoever builds them, where and when: those
# built in PACKAGE_DIR from SOURCE_DIR, and those built again from a copy of the same sources
# in another folder, later, under another time zone, language and umask. Both take their
# time stamps from the last changelog entry.
set -euo pipefail
source_dir=$(realpath "$1") first=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same files, copied with new modification times (tar -m) deeper into another folder.
copy=$work/somewhere/else/varnelo
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard \
        | xargs -0 -I{} sh -c 'test ! -e "$1" || printf "%s\0" "$1"' _ {} \
        | tar --null -T - -cf -) | tar -xmf - -C "$copy"
else
    tar -C "$source_dir" --exclude='./build*' -cf - . | tar -xmf - -C "$copy"
fi
second=$work/second
(
    umask 077
    # What the builder's environment may hold that the packages must not depend on.
    env -u SOURCE_DATE_EPOCH -u DEBFULLNAME -u DEBEMAIL -u LC_ALL -u LC_TIME -u LANGUAGE \
        TZ=Pacific/Kiritimati LANG=ja_JP.UTF-8 "$copy/scripts/package" "$second" -jauto \
        >"$work/build.log" 2>&1
) || { tail -n 30 "$work/build.log"; echo "FAIL: the second build failed"; exit 1; }

status=0
for name in $(cd "$first" && ls ./*.deb ./*.dsc ./*.tar.xz); do
    name=${name#./}
    if cmp -s "$first/$name" "$second/$name"; then
        echo "ok: $name is the same, $(stat -c %s "$first/$name") bytes"
        continue
    fi
    status=1
    echo "FAIL: $name differs: $(cmp "$first/$name" "$second/$name" 2>&1 || true)"
    [[ "$name" == *.deb ]] || continue
    # Where: the archives' entries, then the files themselves.
    for build in first second; do
        mkdir -p "$work/x/$build"
        dpkg-deb -R "${!build}/$name" "$work/x/$build/${name%.deb}"
    done
    diff <(dpkg-deb --fsys-tarfile "$first/$name" | TZ=UTC tar --full-time -tvf -) \
        <(dpkg-deb --fsys-tarfile "$second/$name" | TZ=UTC tar --full-time -tvf -) \
        | sed 's/^/  entries: /' || true
    diff -r "$work/x/first/${name%.deb}" "$work/x/second/${name%.deb}" | sed 's/^/  /' || true
done

# Every entry carries the time of the last changelog entry, not the time of either build.
epoch=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -STimestamp)
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for deb in "$first"/*.deb; do
    others=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar --full-time -tvf - \
        | awk -v stamp="$stamp" '$4 " " $5 != stamp' || true)
    if [[ -z "$others" ]]; then
        echo "ok: every file in ${deb##*/} is dated $stamp UTC"
    else
        echo "FAIL: files in ${deb##*/} not dated $stamp UTC:"
        echo "$others"
        status=1
    fi
done
exit $status
