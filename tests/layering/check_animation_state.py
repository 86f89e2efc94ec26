#!/usr/bin/env python3
"""Holds the animation's state to the store (docs/ARCHITECTURE.md, "Shared state").

The work file, its header, whether it is finished, the current frame and the
frame last decoded (outfile, fliheader, wrapped, crnt_frame, last_frame) are
declared in src/store/animation_state.h for the store's own files. Every other
file of src/ reads them through store/animation.h (FrameCount, CurrentFrame,
AnimationSpeed, AnimationWrapped, DecodedFrame, SaveAnimationCopy,
PlayWorkFile) and so names none of them, in code, and does not include that
header. Comments and string literals do not count, nor members of the same
name reached with . or ->.

src/player/ and src/web/ (celoview in a page, which drives the player's
globals) are left out: celoview has globals of these names of its own, and
the layer order (check_layers.py) already keeps both from every header of
the editor.

  check_animation_state.py [SRC]     checks SRC (default: this tree's src/)
  check_animation_state.py --self-test
                                     checks the fixture tree beside this file,
                                     whose findings are known
"""
import os
import re
import sys

NAMES = ("outfile", "fliheader", "wrapped", "crnt_frame", "last_frame")
STATE_HEADER = "store/animation_state.h"
OWNER = "store"            # the folder that may use them
LEFT_OUT = ("player", "web")   # celoview, and the page that drives it: its own globals

# A C++ token stream cut to what matters here: comments and literals go,
# identifiers stay with what precedes them.
LEXEME = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
             |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
             |(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<include>^[ \t]*\#[ \t]*include[ \t]*"(?P<target>[^"]+)")
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<member>\.|->)
  | (?P<other>\S)
""", re.VERBOSE | re.DOTALL | re.MULTILINE)


def findings_of(text, rel):
    found = []
    after_member = False
    for m in LEXEME.finditer(text):
        if m.group("comment") is not None or m.group("string") is not None:
            continue
        line = text.count("\n", 0, m.start()) + 1
        if m.group("include") is not None:
            target = m.group("target")
            if target == STATE_HEADER or (rel.startswith(OWNER + "/") and target == os.path.basename(STATE_HEADER)):
                found.append(f"{rel}:{line}: includes {STATE_HEADER}")
            after_member = False
            continue
        ident = m.group("ident")
        if ident is not None:
            if ident in NAMES and not after_member:
                found.append(f"{rel}:{line}: uses {ident}")
            after_member = False
            continue
        after_member = m.group("member") is not None
    return found


def check(src):
    faults = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            folder = rel.split("/", 1)[0]
            if folder == OWNER or folder in LEFT_OUT:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                faults += findings_of(f.read(), rel)
    return faults


# What the fixture tree holds: every read outside the store is found, and
# nothing else (mentions in comments and strings, members of the same name,
# the store's own files and the player's globals).
FIXTURE_FINDINGS = [
    "flic/panel.cpp:6: includes store/animation_state.h",
    "flic/panel.cpp:9: uses outfile",
    "shell/reads.cpp:8: uses fliheader",
    "shell/reads.cpp:9: uses crnt_frame",
    "shell/reads.cpp:11: uses last_frame",
    "shell/reads.cpp:13: uses wrapped",
    "shell/reads.cpp:14: uses fliheader",
    "shell/reads.h:4: uses outfile",
]


def self_test():
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "animation_state_fixture")
    got = check(fixture)
    if got == FIXTURE_FINDINGS:
        print(f"the fixture's {len(got)} uses found, and nothing else")
        return 0
    print("expected:")
    for line in FIXTURE_FINDINGS:
        print("  " + line)
    print("found:")
    for line in got:
        print("  " + line)
    return 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} use(s) of the animation's state outside {OWNER}/: "
              "read it through store/animation.h")
        return 1
    print("the animation's state is the store's alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
