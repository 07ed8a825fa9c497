#!/usr/bin/env bash
# installed-files.sh [PREFIX]
# The desktop entry, the software-centre metadata and the manual pages installed under PREFIX
# (/usr by default, as the Debian package's test runs it) are valid; under /usr, `man varnelo`
# finds the manual page. Under the Japanese locale man shows the Japanese page and a software
# centre reads the metadata's Japanese text.
set -euo pipefail
prefix=${1:-/usr}
here=$(dirname "$0")
id=org.varnelo.Varnelo
status=0
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; status=1; fi
}

desktop=$prefix/share/applications/$id.desktop
check "desktop entry is valid" desktop-file-validate "$desktop"
check "desktop entry starts the program by its name" grep -qx 'Exec=varnelo' "$desktop"
generic_names() { grep -qx 'GenericName=Clock' "$desktop" && grep -qx 'GenericName\[ja\]=時計' "$desktop"; }
check "desktop entry calls it a clock, 時計 in Japanese" generic_names

# --strict: any issue above the pedantic hints fails, with two exceptions that each version
# names for itself. AppStream 1.0 lets a project without a homepage say so; AppStream 0.16
# (Debian 12) predates the <developer> element and calls it unknown.
metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstream_valid() {
    local out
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
check "AppStream metadata is valid" appstream_valid
check "AppStream metadata launches the desktop entry" \
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
check "AppStream metadata names the binary it provides" \
    grep -q '<binary>varnelo</binary>' "$metainfo"
check "AppStream licence is MIT, as the LICENSE file" \
    grep -q '<project_license>MIT</project_license>' "$metainfo"
japanese_metainfo() { LANG=ja_JP.UTF-8 LC_ALL='' LANGUAGE='' "$here/metainfo-ja.py" "$metainfo"; }
check "AppStream metadata, read under the Japanese locale, is in Japanese" japanese_metainfo

manpage=$prefix/share/man/man1/varnelo.1.gz
if [[ "$prefix" == /usr ]]; then
    check "man varnelo finds the installed manual page" test "$(man -w varnelo)" == "$manpage"
fi
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 \
    >/dev/null)
check "manual page renders without a warning" test -z "$man_warnings"
[[ -z "$man_warnings" ]] || echo "$man_warnings"
check "manual page names the environment it honours" grep -q 'QT_SCALE_FACTOR' <(zcat "$manpage")
check "manual pages in English and Japanese, each shown under its locale" \
    "$here/manpages.sh" "$prefix/share/man"
exit $status
