#!/usr/bin/env bash
# Sets up what is missing, builds Qornet and runs every test headless (the GUI tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
qor_ensure_packages
# Every include runs downward through the layers (see the README); checked before the build.
python3 tools/check_includes.py
qor_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 300
