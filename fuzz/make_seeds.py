#!/usr/bin/env python3
"""Seed corpora for the fuzz targets whose input holds several texts, made
from the test data at build time:

    make_seeds.py OUT_DIR MARKDOWN_DIR DOCS_DIR

OUT_DIR/merge     base, local and Doc texts separated by NUL bytes
OUT_DIR/requests  a Markdown text, a NUL byte and a Doc's JSON; and every
                  Markdown text alone, written into a new Doc
OUT_DIR/docs      the Docs JSON fixtures without their layout white space, and
                  for every Markdown file a Doc holding its lines as typed
                  into a Doc: plain paragraphs, and lines of code, also
                  under the line that marks an aligned table when the text
                  holds a "|"
OUT_DIR/json      the Docs JSON fixtures and one file of each kind the
                  program owns (a snapshot and credentials)
"""
import json
import pathlib
import shutil
import sys


def write(path, data):
    path.write_bytes(data)


# The first line of the Doc form of a table with aligned columns.
ALIGNED_TABLE_MARKER = "\u200b\u200blang: table"
RAW_MARKER = "\u200b\u200bmarkdown:"


def typed_doc(text, monospace, first_line=None):
    """A Doc with one paragraph per line of `text`, as if typed into the Doc,
    below `first_line` when given."""
    style = {"weightedFontFamily": {"fontFamily": "Roboto Mono"}} if monospace else {}
    content = [{"sectionBreak": {}}]
    lines = text.decode("utf-8", "replace").split("\n")
    for line in ([first_line] if first_line else []) + lines:
        elements = [{"textRun": {"content": line, "textStyle": style}}] if line else []
        elements.append({"textRun": {"content": "\n", "textStyle": {}}})
        content.append({"paragraph": {"elements": elements, "paragraphStyle": {"namedStyleType": "NORMAL_TEXT"}}})
    return json.dumps({"body": {"content": content}}, separators=(",", ":"), ensure_ascii=False).encode()


def main():
    out, md_dir, docs_dir = (pathlib.Path(a) for a in sys.argv[1:4])
    # Texts of a few kilobytes at most: three of them make one input, and a
    # long input slows every run without reaching more of the code.
    markdown = [t for t in (p.read_bytes() for p in sorted(md_dir.glob("*.md"))) if len(t) <= 4096]
    doc_paths = sorted(docs_dir.glob("*.json"))
    docs = [json.dumps(json.loads(p.read_text()), separators=(",", ":"), ensure_ascii=False).encode()
            for p in doc_paths]
    for sub in ("merge", "requests", "docs", "json"):
        shutil.rmtree(out / sub, ignore_errors=True)
        (out / sub).mkdir(parents=True)

    n = len(markdown)
    for i, text in enumerate(markdown):
        other, third = markdown[(i + 1) % n], markdown[(i + 2) % n]
        write(out / "merge" / f"{i:03}_local", text + b"\0" + other + b"\0" + text)
        write(out / "merge" / f"{i:03}_doc", text + b"\0" + text + b"\0" + other)
        write(out / "merge" / f"{i:03}_both", text + b"\0" + other + b"\0" + third)
        write(out / "requests" / f"{i:03}", text + b"\0" + docs[i % len(docs)])
        # Without a Doc the text goes into a new one, whose empty paragraph
        # the first new paragraph takes over.
        write(out / "requests" / f"new_{i:03}", text)
        write(out / "docs" / f"typed_{i:03}", typed_doc(text, monospace=False))
        write(out / "docs" / f"code_{i:03}", typed_doc(text, monospace=True))
        if b"|" in text:
            write(out / "docs" / f"table_{i:03}", typed_doc(text, monospace=True, first_line=ALIGNED_TABLE_MARKER))
        # The text as a raw block: read back when it needs that form, else
        # refused with its place.
        write(out / "docs" / f"raw_{i:03}", typed_doc(text, monospace=True, first_line=RAW_MARKER))

    # A Doc beside the Markdown it reads as: the edits start from no change.
    for p, doc in zip(doc_paths, docs):
        write(out / "docs" / p.name, doc)
        write(out / "json" / p.name, doc)
        md = p.with_suffix(".md")
        if md.exists():
            write(out / "requests" / f"same_{p.stem}", md.read_bytes() + b"\0" + doc)

    write(out / "json" / "snapshot.json", json.dumps({
        "sync_id": "s1", "local_path": "/home/u/notes.md", "doc_id": "d1",
        "base_md": "# Notes\n\n<a> & b\u2028\n", "doc_revision_id": "r1",
        "local_hash": "0" * 64, "synced_at": "2025-03-01T14:05:09Z"}, indent=2).encode())
    write(out / "json" / "credentials.json", json.dumps({
        "api_base": "https://example.test/a?b&c", "device_token": "t0k", "device_id": ""}, indent=2).encode())
    (out / "stamp").touch()


if __name__ == "__main__":
    main()
