#!/usr/bin/env python3
"""Holds the sources under src/ to the layer order of docs/ARCHITECTURE.md.

A file may include a header of a lower layer, or a header of its own layer
in its own folder; nothing else of the project. LAYERS gives the order,
lowest first, by folder (a header may also be named on its own, when it
sits lower than the rest of its folder; none does now).
"""
import os
import re
import sys

LAYERS = [
    ["platform"],             # the display and input layer, the player's memory layer
    ["fli"],                  # the FLI library
    ["formats"],              # GIF, PNG and APNG, WebP, palette files; scaling and colour reduction
    ["player"],               # celoview: nothing of the editor
    ["web"],                  # celoview in a web page: the canvas backend and the page's calls
    ["core"],                 # what the editor makes program-wide: state, memory, work files, clean-up
    ["ui"],                   # the panel toolkit, fonts, the mouse, the interface colours
    ["store"],                # the animation, navigation, splicing, the disk buffer files, the background setting
    ["browser"],              # the file browser
    ["palette"],              # the palette panels and files
    ["image"],                # PCX, the image and frame panels, raster transforms
    ["flic"],                 # the FLIC panel
    ["objects", "paint"],     # objects, paths, effects; the tools (neither includes the other)
    ["shell"],                # start-up, the main loop, the resets, the main and options panels
]

# Folders that sit on a branch of their own above the layers they name:
# they include only those, and nothing else includes them (the page's player
# takes nothing of the editor, and the editor nothing of the page).
BRANCHES = {
    "web": {"platform", "fli", "formats", "player"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The layer of a path relative to src/ ("ui/panel.h"), or None."""
    for rank, names in enumerate(LAYERS):
        if path in names:
            return rank
    folder = path.split("/", 1)[0]
    for rank, names in enumerate(LAYERS):
        if folder in names:
            return rank
    return None


def check(src):
    faults = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            own_folder = rel.split("/", 1)[0]
            own = layer_of(rel)
            if own is None:
                faults.append(f"{rel}: folder {own_folder}/ has no layer in {__file__}")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if "/" not in target:
                        target = own_folder + "/" + target
                    if not os.path.exists(os.path.join(src, target)):
                        continue  # a header of a test or a generated one: not ours to order
                    theirs = layer_of(target)
                    folder = target.split("/", 1)[0]
                    if folder != own_folder and (folder in BRANCHES or
                                                 (own_folder in BRANCHES and folder not in BRANCHES[own_folder])):
                        faults.append(f"{rel}:{number}: includes {target}, off the branch of {own_folder}/ or of "
                                      f"{folder}/")
                        continue
                    if theirs < own or (theirs == own and folder == own_folder):
                        continue
                    where = "above" if theirs > own else "beside"
                    faults.append(f"{rel}:{number}: includes {target}, a layer {where} its own "
                                  f"('{' '.join(LAYERS[theirs])}' from '{' '.join(LAYERS[own])}')")
    return faults


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer order")
        return 1
    print("layer order kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
