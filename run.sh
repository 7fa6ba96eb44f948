#!/usr/bin/env bash
# Sets up what is missing, builds Qornet and starts it, on the given URL or the bundled sample page.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
qor_ensure_packages
qor_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_TESTS=OFF -DQOR_BENCH=OFF
url=${1:-file://$(pwd)/sample/index.htm}
exec ./build/qornet "$url"
