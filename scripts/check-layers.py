#!/usr/bin/env python3
"""Fails when a source includes a header of a layer above its own.

The engine's folders build on each other in one direction; the platform
stand-ins know nothing of the engine. Linking catches a call into a layer
above only when the call is not inline; this catches every include."""
import pathlib
import re
import sys

# Each folder with the folders it may include (besides itself).
ALLOWED = {
    "platform": {"platform"},
    "engine/core": set(),
    "engine/access": {"engine/core", "platform"},
    "engine/model": {"engine/core", "platform"},
    "engine/kinds": {"engine/core", "engine/model", "platform"},
    "engine/parse": {"engine/core", "engine/model", "engine/kinds", "platform"},
    "engine/extract": {"engine/core", "engine/model", "engine/kinds", "engine/parse", "engine/access", "platform"},
    "engine/exec": {"engine/core", "engine/model", "engine/kinds", "engine/parse", "engine/access", "platform"},
    "engine/compare": {"engine/core", "engine/model", "engine/kinds", "engine/parse", "engine/access",
                       "engine/extract", "engine/exec", "platform"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path: str):
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if path == layer or path.startswith(layer + "/"):
            return layer
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    bad = []
    for src in sorted(list(root.glob("engine/**/*.[ch]*")) + list(root.glob("platform/**/*.[ch]*"))):
        rel = src.relative_to(root).as_posix()
        own = layer_of(rel)
        if own is None:
            continue
        for inc in INCLUDE.findall(src.read_text(encoding="utf-8", errors="replace")):
            target = layer_of(inc)
            if target is None or target == own:
                continue
            if target not in ALLOWED[own]:
                bad.append(f"{rel}: includes {inc} ({target} is not below {own})")
    for line in bad:
        print(line, file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
