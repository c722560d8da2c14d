#!/usr/bin/env python3
"""The two sides of a linked pair, as the demo shows them.

    demo_view.py LABEL FILE DOC_JSON [--width N] [--color]

Prints the Markdown file next to the Google Doc (or above it when the
terminal is narrow). The Doc is drawn from the Docs API's JSON as a reader of
the Doc sees it: each paragraph with its kind (a heading and its level, a
bulleted or numbered list item, code, a quote, plain text), so a "# heading"
in the file is seen to become a heading in the Doc, not text with a "#".
"""
import argparse
import json
import sys
import unicodedata

MONO = "Roboto Mono"
GUTTER = 7  # the kind column of the Doc view


def runs(paragraph):
    for element in paragraph.get("elements", []):
        run = element.get("textRun")
        if run:
            yield run.get("content", ""), run.get("textStyle", {})


def is_mono(paragraph):
    styled = [style for text, style in runs(paragraph) if text.strip("\n")]
    return bool(styled) and all(
        s.get("weightedFontFamily", {}).get("fontFamily") == MONO for s in styled)


def inline(paragraph, color):
    out = []
    for text, style in runs(paragraph):
        text = text.replace("\u200b", "").rstrip("\n")
        if color and text:
            codes = ("1;" if style.get("bold") else "") + ("3;" if style.get("italic") else "")
            if style.get("link"):
                codes += "4;"
            if codes:
                text = "\033[%sm%s\033[0m" % (codes.rstrip(";"), text)
        out.append(text)
    return "".join(out)


def ordered(doc, list_id):
    if list_id == "__skrib_ordered__":
        return True
    levels = doc.get("lists", {}).get(list_id, {}).get("listProperties", {}).get("nestingLevels", [])
    return bool(levels) and levels[0].get("glyphType", "GLYPH_TYPE_UNSPECIFIED") != "GLYPH_TYPE_UNSPECIFIED"


def doc_lines(doc, color):
    """(kind, text) for every line of the Doc's body."""
    body = doc.get("body") or doc.get("tabs", [{}])[0].get("documentTab", {}).get("body", {})
    lines, counters, prev_list = [], {}, None
    for element in body.get("content", []):
        if "table" in element:
            lines.append(("table", "(a Docs table)"))
            continue
        paragraph = element.get("paragraph")
        if paragraph is None:
            continue
        style = paragraph.get("paragraphStyle", {})
        named = style.get("namedStyleType", "NORMAL_TEXT")
        text = inline(paragraph, color)
        bullet = paragraph.get("bullet")
        if bullet is None:
            prev_list = None
        if bullet is not None:
            list_id, level = bullet.get("listId", ""), bullet.get("nestingLevel", 0)
            if list_id != prev_list:
                counters = {}
            prev_list = list_id
            counters = {k: v for k, v in counters.items() if k <= level}
            counters[level] = counters.get(level, 0) + 1
            mark = "%d." % counters[level] if ordered(doc, list_id) else "•"
            lines.append(("list", "  " * level + mark + " " + text))
        elif named.startswith("HEADING_"):
            lines.append(("H" + named[len("HEADING_"):], text))
        elif named == "TITLE":
            lines.append(("title", text))
        elif is_mono(paragraph):
            # Lines of one code paragraph are joined by vertical tabs; its
            # first may be the language marker, seen in the Doc as "lang:sh".
            for part in text.split("\u000b"):
                lines.append(("code", part))
        elif style.get("indentStart", {}).get("magnitude"):
            lines.append(("quote", text))
        elif text.strip():
            lines.append(("text", text))
        else:
            lines.append(("", ""))
    while lines and lines[-1] == ("", ""):
        lines.pop()
    return lines


def width_of(text):
    """Columns taken on a terminal, colour codes and combining marks aside."""
    cols, i = 0, 0
    while i < len(text):
        if text[i] == "\033":
            i = text.index("m", i) + 1
            continue
        ch = text[i]
        if not unicodedata.combining(ch):
            cols += 2 if unicodedata.east_asian_width(ch) in "WF" else 1
        i += 1
    return cols


def wrap(text, width, indent=0):
    """The text cut into lines of at most `width` columns, at a space where
    there is one, each padded to the width; later lines are indented by
    `indent`. A colour that spans a cut is closed and opened again."""
    tokens, i = [], 0  # (text, columns), colour codes taking none
    while i < len(text):
        end = text.index("m", i) + 1 if text[i] == "\033" else i + 1
        tokens.append((text[i:end], 0 if text[i] == "\033" else width_of(text[i])))
        i = end
    pieces, line, cols, active = [], [], 0, ""
    for tok, w in tokens:
        if w == 0:
            active = "" if tok == "\033[0m" else tok
        elif cols + w > width and cols > indent:
            spaces = [k for k, (t, _) in enumerate(line) if t == " " and k > indent]
            cut = spaces[-1] + 1 if spaces else len(line)
            head, tail = line[:cut], line[cut:]
            pieces.append("".join(t for t, _ in head) + ("\033[0m" if active else ""))
            line = [(" ", 1)] * indent + ([(active, 0)] if active else []) + tail
            cols = sum(c for _, c in line)
        line.append((tok, w))
        cols += w
    pieces.append("".join(t for t, _ in line))
    return [p + " " * max(0, width - width_of(p)) for p in pieces]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("label")
    parser.add_argument("file")
    parser.add_argument("doc_json")
    parser.add_argument("--width", type=int, default=100)
    parser.add_argument("--color", action="store_true")
    args = parser.parse_args()

    name = args.file.rsplit("/", 1)[-1]
    try:
        with open(args.file, encoding="utf-8") as f:
            left = f.read().splitlines() or ["(empty)"]
    except FileNotFoundError:
        left = ["(no file)"]
    try:
        with open(args.doc_json, encoding="utf-8") as f:
            doc = json.load(f)
        title = doc.get("title", "")
        right = ["%-*s%s" % (GUTTER, kind, text) for kind, text in doc_lines(doc, args.color)] or ["(empty)"]
        doc_head = 'the Doc "%s"' % title
    except (FileNotFoundError, ValueError):
        right, doc_head = ["(no Doc yet)"], "the Doc"

    bold = (lambda s: "\033[1m%s\033[0m" % s) if args.color else (lambda s: s)
    print("   " + bold(args.label))
    left_head = "%s (file)" % name
    if args.width < 80:
        for head, lines in ((left_head, left), (doc_head, right)):
            print("   ┌ " + head)
            for line in lines:
                print("   │ " + line)
        return
    col = (args.width - 6) // 2
    print("   " + wrap(left_head, col)[0] + " ┃ " + doc_head)
    print("   " + "─" * col + "─╂─" + "─" * col)
    for i in range(max(len(left), len(right))):
        l = wrap(left[i] if i < len(left) else "", col)
        r = wrap(right[i] if i < len(right) else "", col, GUTTER)
        for j in range(max(len(l), len(r))):
            row = (l[j] if j < len(l) else " " * col) + " ┃ " + (r[j] if j < len(r) else "")
            print(("   " + row).rstrip())


if __name__ == "__main__":
    sys.exit(main())
