#!/bin/sh
# Writes tests/layout/<case>.txt anew from what the layout makes of tests/layout/<case>.html,
# for when a change of the layout is meant. Review the difference (git diff tests/layout)
# before committing it. The first argument is the build directory (default: build).
set -e
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target qor_tests_view
QOR_LAYOUT_REWRITE=1 "$build/tests/qor_tests_view" --gtest_filter='LayoutDump.*'
git status --short tests/layout
