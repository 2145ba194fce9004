#!/usr/bin/env python3
"""Lays out scene and prefab files (JSON) the way people read them.

A value goes on one line when it fits within 100 columns, lists of numbers always do. An object or
list that does not fit, and holds only plain values (numbers, texts, flags, lists of numbers), is
filled line by line as prose, continued under its first entry; any other puts one entry a line,
indented by two spaces. Key order and numbers stay as written.

    tools/format_scene.py FILE...          rewrite the files in place
    tools/format_scene.py --check FILE...  list the files that are not laid out so; exit 1 if any
"""

import json
import sys

WIDTH = 100
INDENT = "  "


def one_line(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def numbers_only(value):
    return isinstance(value, list) and all(
        isinstance(v, (int, float)) and not isinstance(v, bool) for v in value)


def plain(value):
    return not isinstance(value, (dict, list)) or numbers_only(value)


def filled(value, column):
    """The entries of a container of plain values, wrapped at WIDTH, continued at column + 1."""
    if isinstance(value, dict):
        entries = [json.dumps(k, ensure_ascii=False) + ": " + one_line(v)
                   for k, v in value.items()]
        opening, closing = "{", "}"
    else:
        entries = [one_line(v) for v in value]
        opening, closing = "[", "]"
    lines, line, start = [], opening, column  # start: the column the line's text begins at
    for i, entry in enumerate(entries):
        piece = entry + ("," if i + 1 < len(entries) else closing)
        if line != opening and start + len(line) + 1 + len(piece) + 1 > WIDTH:
            lines.append(line)
            line, start = " " * (column + 1) + piece, 0
        else:
            line += ("" if line == opening else " ") + piece
    lines.append(line)
    return "\n".join(lines)


def layout(value, indent, prefix_len):
    """The value's text, starting after prefix_len columns on a line indented by indent."""
    flat = one_line(value)
    if numbers_only(value) or not isinstance(value, (dict, list)) or not value:
        return flat
    if len(indent) + prefix_len + len(flat) + 1 <= WIDTH:  # +1: a comma may follow
        return flat
    items = value.values() if isinstance(value, dict) else value
    if all(plain(v) for v in items):
        return filled(value, len(indent) + prefix_len)
    inner = indent + INDENT
    if isinstance(value, dict):
        lines = []
        for key, v in value.items():
            head = json.dumps(key, ensure_ascii=False) + ": "
            lines.append(inner + head + layout(v, inner, len(head)))
        return "{\n" + ",\n".join(lines) + "\n" + indent + "}"
    lines = [inner + layout(v, inner, 0) for v in value]
    return "[\n" + ",\n".join(lines) + "\n" + indent + "]"


def formatted(text):
    return layout(json.loads(text), "", 0) + "\n"


def main(args):
    check = bool(args) and args[0] == "--check"
    files = args[1:] if check else args
    if not files:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    unformatted = []
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        out = formatted(text)
        if out == text:
            continue
        if check:
            unformatted.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(out)
    for path in unformatted:
        print(path)
    return 1 if unformatted else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
