#!/usr/bin/env bash
# manpages.sh MANDIR
# The manual pages in the man hierarchy MANDIR (/usr/share/man: the system's own, as man
# finds it), as a user reads them: under the Japanese locale `man varnelo` shows the Japanese
# page and `man -L C varnelo` the English one; each renders without a warning from groff, also
# as lintian renders it (man -l, C.UTF-8), and at 80 columns every line fits in 80, wide
# characters taking two. Japanese has no spaces, and groff breaks its lines only where told.
set -euo pipefail
mandir=$1
ja_page=$mandir/ja/man1/varnelo.1.gz
en_page=$mandir/man1/varnelo.1.gz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; status=1; fi
}

unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE MANOPT MANPAGER PAGER MAN_KEEP_FORMATTING
# The Japanese locale, built here where the system has not generated it: man picks the pages
# by it, and reads the terminal's character set from it.
if [[ "$(LANG=ja_JP.UTF-8 locale charmap 2>/dev/null)" != UTF-8 ]]; then
    localedef -i ja_JP -f UTF-8 "$work/ja_JP.UTF-8" 2>/dev/null || true
    export LOCPATH=$work
fi
check "the Japanese locale is there" test "$(LANG=ja_JP.UTF-8 locale charmap)" == UTF-8
[[ $status -eq 0 ]] || exit 1

[[ "$mandir" == /usr/share/man ]] || export MANPATH=$mandir
export MANWIDTH=80
ja() { LANG=ja_JP.UTF-8 "$@"; }

check "under the Japanese locale, man varnelo finds the Japanese page" \
    test "$(ja man -w varnelo)" == "$ja_page"
check "man -L C varnelo finds the English page" test "$(ja man -L C -w varnelo)" == "$en_page"
check "under C.UTF-8, man varnelo finds the English page" \
    test "$(LANG=C.UTF-8 man -w varnelo)" == "$en_page"

# rendered NAME HEADING COMMAND...: the page as COMMAND renders it: its heading, every line
# wider than 80 columns, every space between two Japanese characters (where an input line
# ended without \c) and every message from groff.
rendered() {
    local name=$1 heading=$2 out wide=() line width japanese spaced
    shift 2
    out=$("$@" 2>"$work/$name.err") || echo "exit status $?" >>"$work/$name.err"
    # A line is at most as wide as it has bytes.
    while IFS= read -r line; do
        width=$(printf '%s\n' "$line" | LC_ALL=C.UTF-8 wc -L)
        ((width <= 80)) || wide+=("$width columns: $line")
    done < <(LC_ALL=C awk 'length($0) > 80' <<<"$out")
    check "$name: shows the heading $heading" grep -qx "$heading" <<<"$out"
    check "$name: every line within 80 columns" test ${#wide[@]} -eq 0
    ((${#wide[@]} == 0)) || printf '  %s\n' "${wide[@]}"
    japanese='[\p{Han}\p{Hiragana}\p{Katakana}\x{3000}-\x{303f}\x{ff00}-\x{ffef}]'
    spaced=$(LC_ALL=C.UTF-8 grep -P "$japanese $japanese" <<<"$out" || true)
    check "$name: no space between Japanese characters" test -z "$spaced"
    [[ -z "$spaced" ]] || sed 's/^/  /' <<<"$spaced"
    check "$name: no message from groff" test ! -s "$work/$name.err"
    sed 's/^/  /' "$work/$name.err"
}
rendered "man varnelo (Japanese)" 名前 ja man --warnings varnelo
rendered "man -L C varnelo" NAME ja man --warnings -L C varnelo
# Outside a man hierarchy too, where man loads no macros of the page's language itself.
cp "$ja_page" "$work/varnelo.ja.1.gz"
rendered "man -l, Japanese page outside the hierarchy" 名前 ja man --warnings -l "$work/varnelo.ja.1.gz"
# As lintian runs it: ditroff output, to check the messages only.
for page in "$ja_page" "$work/varnelo.ja.1.gz" "$en_page"; do
    messages=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
    check "lintian's rendering of $page: no message from groff" test -z "$messages"
    [[ -z "$messages" ]] || sed 's/^/  /' <<<"$messages"
done
exit $status
