#!/usr/bin/python3
"""metainfo-ja.py FILE

Reads the AppStream metadata FILE as a software centre does, through libappstream under the
process's locale (LANG=ja_JP.UTF-8), and checks that it gives the Japanese text: the summary,
the description and each release's notes are the file's xml:lang="ja" ones, every paragraph of
them (AppStream drops a translation that lacks one), and the English ones under the C locale.
A software centre folds a line break within a paragraph into a space, which Japanese text must
not have between two of its characters.
"""
import re
import sys
import xml.etree.ElementTree as ET

import gi

gi.require_version("AppStream", "1.0")
from gi.repository import AppStream, Gio  # noqa: E402

LANG = "{http://www.w3.org/XML/1998/namespace}lang"
JAPANESE = "[\u3000-\u303f\u3040-\u30ff\u4e00-\u9fff\uff00-\uffef]"


def folded(text):
    return " ".join(text.split())


def paragraphs(parent, lang):
    return [folded("".join(p.itertext())) for p in parent.findall("p") if p.get(LANG) == lang]


def from_markup(markup):
    return [folded("".join(p.itertext())) for p in ET.fromstring(f"<d>{markup or ''}</d>")]


def read(path, locale=None):
    """The summary, the description and each release's notes, as libappstream gives them."""
    metadata = AppStream.Metadata()
    if locale:
        metadata.set_locale(locale)
    metadata.parse_file(Gio.File.new_for_path(path), AppStream.FormatKind.XML)
    component = metadata.get_component()
    # AppStream 1.0 (Debian 13) keeps the releases in a list object of their own.
    if hasattr(component, "get_releases_plain"):
        releases = component.get_releases_plain().get_entries()
    else:
        releases = component.get_releases()
    return (metadata.get_locale(), folded(component.get_summary()),
            from_markup(component.get_description()),
            {r.get_version(): from_markup(r.get_description()) for r in releases})


def expected(root, lang):
    summary = [folded(s.text) for s in root.findall("summary") if s.get(LANG) == lang]
    return (summary[0] if summary else None, paragraphs(root.find("description"), lang),
            {r.get("version"): paragraphs(r.find("description"), lang)
             for r in root.iter("release")})


def main(path):
    root = ET.parse(path).getroot()
    failures = 0

    def check(what, ok, detail=""):
        nonlocal failures
        print(("ok: " if ok else "FAIL: ") + what)
        if not ok:
            failures += 1
            if detail:
                print("  " + str(detail))

    locale, summary, description, releases = read(path)
    check(f"libappstream reads the metadata under a Japanese locale ({locale})",
          locale.startswith("ja"))
    ja_summary, ja_description, ja_releases = expected(root, "ja")
    check("the summary is the Japanese one", summary == ja_summary, summary)
    check(f"the description is its {len(ja_description)} Japanese paragraphs",
          ja_description and description == ja_description, description)
    for version, notes in ja_releases.items():
        check(f"release {version}'s notes are the Japanese ones",
              notes and releases.get(version) == notes, releases.get(version))
    spaced = [p for p in ja_description + sum(ja_releases.values(), [])
              if re.search(f"{JAPANESE} {JAPANESE}", p)]
    check("no Japanese paragraph has a space between two Japanese characters", not spaced,
          spaced)

    _, summary, description, releases = read(path, "C")
    en_summary, en_description, en_releases = expected(root, None)
    check("under the C locale, the English summary, description and release notes",
          (summary, description, releases) == (en_summary, en_description, en_releases),
          (summary, description, releases))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
