# Shared set-up of run.sh and test.sh: makes sure the Debian packages that the build and the
# tests need are installed. As root it installs what is missing; otherwise it prints the one
# apt-get line that would and stops.
QOR_PACKAGES="build-essential cmake pkg-config libwxgtk3.2-dev libjpeg-dev libpng-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3 fonts-liberation fonts-dejavu-core
  nginx-light tinyproxy curl gdb imagemagick giflib-tools libgif-dev libjpeg-turbo-progs openssl xdotool
  poppler-utils python3-aiosmtpd"
# The fade banner's resource is compressed, and its expander tested, with mscompress/msexpand.
QOR_PACKAGES="$QOR_PACKAGES mscompress"

qor_missing_packages() {
    local p missing=""
    for p in $QOR_PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    echo "$missing"
}

qor_ensure_packages() {
    local missing
    missing=$(qor_missing_packages)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq $missing
    else
        echo "Qornet needs these Debian packages. Install them with:"
        echo "  sudo apt-get install -y$missing"
        exit 1
    fi
}

qor_build() {  # qor_build <dir> [cmake options...]
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
