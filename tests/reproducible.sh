#!/usr/bin/env bash
# reproducible.sh SOURCE_DIR BUILD_DIR BUILD_TYPE
# The .deb is the same to the byte whoever builds it, where and when: the package of the
# test's own build tree, and the package of a copy of the same sources configured, built
# and packaged in another folder, later, under another time zone, language and umask.
# Both time stamps come from the sources (the last commit, or the changelog without git).
set -euo pipefail
source_dir=$(realpath "$1") build_dir=$(realpath "$2") build_type=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the builder's environment may hold that the package must not depend on.
clean_env=(env -u SOURCE_DATE_EPOCH -u DEBFULLNAME -u DEBEMAIL -u LC_ALL -u LC_TIME -u LANGUAGE)

# The first: the build tree as it is.
(umask 022 && "${clean_env[@]}" TZ=UTC LANG=C.UTF-8 \
    cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/first" >/dev/null)

# The second: the same files, copied (so with new modification times) deeper into another
# folder; a git checkout is copied as a checkout whose one commit has the same time.
copy=$work/somewhere/else/varnelo
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard \
        | xargs -0 -I{} sh -c 'test ! -e "$1" || printf "%s\0" "$1"' _ {} \
        | tar --null -T - -cf -) | tar -xf - -C "$copy"
    commit_time=$(git -C "$source_dir" log -1 --format=%cI)
    git -C "$copy" init -q
    git -C "$copy" add -A
    GIT_AUTHOR_DATE=$commit_time GIT_COMMITTER_DATE=$commit_time \
        git -C "$copy" -c user.name=test -c user.email=test@localhost commit -qm copy
    epoch=$(git -C "$source_dir" log -1 --format=%ct)
else
    tar -C "$source_dir" --exclude='./build*' -cf - . | tar -xf - -C "$copy"
    epoch=$(dpkg-parsechangelog -l "$source_dir/resources/changelog" -STimestamp)
fi
(
    umask 077
    export TZ=Pacific/Kiritimati LANG=ja_JP.UTF-8
    "${clean_env[@]}" cmake -S "$copy" -B "$copy/out" -DCMAKE_BUILD_TYPE="$build_type" \
        -DBUILD_TESTING=OFF >/dev/null
    "${clean_env[@]}" cmake --build "$copy/out" -j "$(nproc)" >/dev/null
    cd "$copy/out" && "${clean_env[@]}" cpack -G DEB -B "$work/second" >/dev/null
)

first=$(ls "$work"/first/*.deb) second=$(ls "$work"/second/*.deb)
status=0
if cmp -s "$first" "$second"; then
    echo "ok: the two packages are the same, $(stat -c %s "$first") bytes"
else
    echo "FAIL: the two packages differ: $(cmp "$first" "$second" || true)"
    status=1
    # Where: the ar members, the compressed archives' headers, the archives' entries, the
    # files themselves.
    for deb in first second; do
        mkdir -p "$work/x/$deb" && (cd "$work/x/$deb" && ar x "$work/$deb"/*.deb)
    done
    diff <(ar tv "$first") <(ar tv "$second") | sed 's/^/ar: /' || true
    for member in $(ar t "$first"); do
        cmp -s "$work/x/first/$member" "$work/x/second/$member" && continue
        echo "member $member differs"
        [[ "$member" == *.gz ]] || continue
        echo "  gzip headers: $(od -An -tx1 -N10 "$work/x/first/$member") |" \
            "$(od -An -tx1 -N10 "$work/x/second/$member")"
        diff <(TZ=UTC tar --full-time -tvzf "$work/x/first/$member") \
            <(TZ=UTC tar --full-time -tvzf "$work/x/second/$member") | sed 's/^/  entries: /' || true
        for deb in first second; do
            mkdir -p "$work/x/$deb/${member%%.*}"
            tar -xzf "$work/x/$deb/$member" -C "$work/x/$deb/${member%%.*}"
        done
        diff -r "$work/x/first/${member%%.*}" "$work/x/second/${member%%.*}" | sed 's/^/  /' || true
    done
fi

# Every entry carries the sources' time, not the time of either build.
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
others=$(TZ=UTC dpkg-deb --fsys-tarfile "$first" | TZ=UTC tar --full-time -tvf - \
    | awk -v stamp="$stamp" '$4 " " $5 != stamp' || true)
if [[ -z "$others" ]]; then
    echo "ok: every file in the package is dated $stamp UTC"
else
    echo "FAIL: files not dated $stamp UTC:"
    echo "$others"
    status=1
fi
exit $status
