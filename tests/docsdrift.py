#!/usr/bin/python3
"""docsdrift.py SOURCE_DIR

The English and the Japanese texts say the same, as far as a program can compare them:
- the manual pages (docs/varnelo.1, docs/varnelo.ja.1) have the same sections and subsections
  in the same order, each section the same number of paragraphs and tagged entries (.PP, .TP),
  and the same names in bold in it (options, variables, keys, captions, commands, the sections
  it refers to); each page names the same options (\\-name) and variables (NAME_WITH_PARTS);
- the AppStream metadata has a Japanese summary, and as many Japanese paragraphs as English
  ones in its description and in each release's notes, each right after its English one.
"""
import re
import sys
import xml.etree.ElementTree as ET
from collections import Counter
from pathlib import Path

# Each heading of the English page and its Japanese counterpart.
SECTIONS = {
    "NAME": "名前",
    "SYNOPSIS": "書式",
    "DESCRIPTION": "説明",
    "OPTIONS": "オプション",
    "KEYBOARD": "キーボード操作",
    "ENVIRONMENT": "環境変数",
    "EXIT STATUS": "終了ステータス",
    "FILES": "ファイル",
    "NOTES": "注意",
    "SEE ALSO": "関連項目",
    "Starting at login": "ログイン時の起動",
    "sway": "sway",
}
ENGLISH = {japanese: english for english, japanese in SECTIONS.items()}

ESCAPES = [("\\-", "-"), ("\\|", ""), ("\\&", ""), ("\\e", "\\"), ("\\c", ""), ("\\(mu", "×")]
# The fonts of the arguments of each font macro, in turn; B and I set all their arguments,
# joined by spaces, in one font.
FONT_MACROS = {"B": "B", "I": "I", "BR": "BR", "RB": "RB", "BI": "BI", "IB": "IB", "IR": "IR",
               "RI": "RI"}
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def arguments(text):
    """A macro line's arguments, as roff splits them: at spaces, with double quotes."""
    args = []
    for quoted, plain in re.findall(r'"((?:[^"]|"")*)"?|(\S+)', text):
        args.append(quoted.replace('""', '"') if quoted or not plain else plain)
    return args


def runs(text, font):
    """The (font, text) runs of text that starts in font, following its \\f escapes."""
    result = []
    previous = "R"
    for part in re.split(r"(\\f(?:\[[A-Z]*\]|[A-Z]))", text):
        if part.startswith("\\f"):
            # \fP and \f[] go back to the previous font.
            wanted = part[2:].strip("[]")
            font, previous = (previous if wanted in ("P", "") else wanted), font
        elif part:
            for escape, replacement in ESCAPES:
                part = part.replace(escape, replacement)
            result.append((font, part))
    return result


class Page:
    def __init__(self, path, heading_name):
        self.path = path
        self.headings = []  # (macro, English name)
        self.structure = Counter()  # (section, macro) -> count
        self.names = {}  # section -> set of bold names
        self.options = set()
        self.variables = set()
        self.unknown = []
        section = None
        for line in Path(path).read_text(encoding="utf-8").splitlines():
            if line.startswith(('.\\"', "'\\\"")) or line.startswith(".TH"):
                continue
            self.options.update(re.findall(r"\\-([A-Za-z][A-Za-z-]*)", line))
            self.variables.update(re.findall(r"\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b", line))
            text_runs = []
            if line.startswith((".", "'")):
                macro, _, rest = line[1:].partition(" ")
                if macro in ("SH", "SS"):
                    name = heading_name(" ".join(arguments(rest)))
                    if name is None:
                        self.unknown.append(" ".join(arguments(rest)))
                        continue
                    self.headings.append((macro, name))
                    if macro == "SH":
                        section = name
                    self.structure[(section, macro)] += 1
                    continue
                if macro in ("PP", "P", "LP", "TP", "IP"):
                    self.structure[(section, "PP" if macro in ("P", "LP") else macro)] += 1
                fonts = FONT_MACROS.get(macro)
                if fonts and len(fonts) == 1:
                    text_runs = runs(" ".join(arguments(rest)), fonts)
                elif fonts:
                    for i, arg in enumerate(arguments(rest)):
                        text_runs += runs(arg, fonts[i % len(fonts)])
            else:
                text_runs = runs(line, "R")
            for font, text in text_runs:
                name = text.strip()
                if font == "B" and name:
                    # A section referred to counts by its English name.
                    self.names.setdefault(section, set()).add(heading_name(name) or name)


def main(source_dir):
    source = Path(source_dir)
    failures = []

    def compare(what, english, japanese):
        if english != japanese:
            failures.append(f"{what}:\n  English:  {english}\n  Japanese: {japanese}")

    en = Page(source / "docs/varnelo.1", lambda h: h if h in SECTIONS else None)
    ja = Page(source / "docs/varnelo.ja.1", ENGLISH.get)
    for page, language in ((en, "English"), (ja, "Japanese")):
        for heading in page.unknown:
            failures.append(f"{page.path}: the heading {heading!r} has no {language} "
                            "counterpart in tests/docsdrift.py")
    compare("manual pages: sections and subsections, in order", en.headings, ja.headings)
    for section in dict.fromkeys(name for _, name in en.headings + ja.headings):
        for macro in ("PP", "TP", "IP"):
            compare(f"manual pages, {section}: number of .{macro}",
                    en.structure[(section, macro)], ja.structure[(section, macro)])
        compare(f"manual pages, {section}: names in bold",
                sorted(en.names.get(section, ())), sorted(ja.names.get(section, ())))
    compare("manual pages: options named", sorted(en.options), sorted(ja.options))
    compare("manual pages: variables named", sorted(en.variables), sorted(ja.variables))

    metainfo = source / "resources/org.varnelo.Varnelo.metainfo.xml"
    root = ET.parse(metainfo).getroot()
    compare("metadata: summaries, English and Japanese", 1,
            sum(1 for s in root.findall("summary") if s.get(XML_LANG) == "ja"))
    descriptions = [("description", root.find("description"))] + [
        (f"release {r.get('version')}'s notes", r.find("description"))
        for r in root.iter("release")]
    for what, description in descriptions:
        langs = [p.get(XML_LANG) for p in description]
        compare(f"metadata, {what}: paragraphs in English and in Japanese",
                langs.count(None), langs.count("ja"))
        if langs != [None, "ja"] * (len(langs) // 2):
            failures.append(f"metadata, {what}: not each English paragraph followed by its "
                            f"Japanese one; the paragraphs' languages: {langs}")

    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"ok: the manual pages have {len(en.headings)} sections and subsections, "
              f"{len(set().union(*en.names.values()))} names in bold, "
              f"{len(en.options)} options and {len(en.variables)} variables alike; "
              f"the metadata has {len(descriptions)} descriptions in both languages")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
