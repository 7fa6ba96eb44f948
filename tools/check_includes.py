#!/usr/bin/env python3
"""Keeps every include of the layer folders running downward.

    tools/check_includes.py [ROOT]

Reads the #include lines of every source and header in the layer folders under ROOT (default: the
tree this script lives in) and stops at the first include that reaches a folder above the file's
own layer, an engine folder its library does not link, or a wx header (<wx/...>) outside the GUI
folders. Exit status 0 when all is well, 1 with the file, line and include named otherwise.
tests/, bench/ and fuzz/ are not checked: they may include any layer.
"""
import os
import re
import sys

# The layers from the bottom up; a folder includes its own layer and the ones below. The platform
# layer's GUI half (platform/wx) is only for the GUI layers above the engine.
LAYERS = [
    ["platform"],
    ["base"],
    ["net", "image", "view", "parser"],  # the engine
    ["ui"],
    ["app"],
]
# Within the engine a folder includes only the engine folders its library links: the parser sits
# above the view, whose elements it fills; the view's core drives its parser through an interface
# of the view's own, and is handed the parser by whoever builds it. Both read the loader's receive
# buffer and document interfaces, and both use the bitmaps and icons of image/. The view holds
# the images and runs their decode threads.
ENGINE_LINKS = {
    "net": set(),
    "image": set(),
    "view": {"net", "image"},
    "parser": {"net", "view", "image"},
}
GUI_FOLDERS = {"platform/wx", "ui", "app"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def folder_of(path):
    """The layer folder a tree-relative path belongs to ("platform/wx" counts on its own)."""
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2 and parts[1] == "wx":
        return "platform/wx"
    return parts[0]


def allowed_folders(folder):
    if folder == "platform/wx":
        return {"platform", "platform/wx"}
    allowed = set()
    for layer in LAYERS:
        if folder in layer:
            if folder in ENGINE_LINKS:
                allowed |= {folder} | ENGINE_LINKS[folder]
            else:
                allowed |= set(layer)
            break
        allowed |= set(layer)
    if folder in GUI_FOLDERS:
        allowed.add("platform/wx")
    return allowed


def layer_folders():
    return [f for layer in LAYERS for f in layer]


def layer_index(folder):
    for i, layer in enumerate(LAYERS):
        if folder in layer:
            return i
    return None


def why_not(folder, target):
    """Why a file of folder must not include target."""
    if target == "platform/wx":
        return "platform/wx/ is the platform's GUI half, for " + " and ".join(
            f + "/" for f in sorted(GUI_FOLDERS - {"platform/wx"}))
    if folder == "platform/wx" or layer_index(target) > layer_index(folder):
        return f"{target}/ is above {folder}/"
    return f"{folder}/ does not link {target}/"


def resolve(root, rel, quoted):
    """The tree-relative path an include names: beside the file when it is found there."""
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), quoted)).replace(os.sep, "/")
    if ("/" not in quoted or quoted.startswith("../")) and os.path.exists(os.path.join(root, beside)):
        return beside
    return quoted


def check_file(root, rel):
    """The first fault of one file as a message, or None."""
    folder = folder_of(rel)
    allowed = allowed_folders(folder)
    known = set(layer_folders()) | {"platform/wx"}
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, angled = m.group(1), m.group(2)
            if angled is not None:
                if angled.startswith("wx/") and folder not in GUI_FOLDERS:
                    return f"{rel}:{number}: includes <{angled}>: no wx header in {folder}/"
                continue
            target = folder_of(resolve(root, rel, quoted))
            if target in ("tests", "bench", "fuzz"):
                return f'{rel}:{number}: includes "{quoted}": {target}/ is no layer'
            if target not in known:
                continue  # a generated or system header found through the include path
            if target not in allowed:
                return f'{rel}:{number}: includes "{quoted}": {why_not(folder, target)}'
    return None


def check_tree(root):
    """The first fault of the tree as a message, or None."""
    for top in sorted({f.split("/")[0] for f in layer_folders()}):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                fault = check_file(root, rel)
                if fault:
                    return fault
    return None


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(root):
        print(f"check_includes: no folder {root}", file=sys.stderr)
        return 2
    fault = check_tree(root)
    if fault:
        print(f"check_includes: {fault}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
