# Debian packages the project needs; sourced by scripts/run and scripts/test.
# Installs the missing ones (apt-get update first), and nothing when all are there.

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev fonts-liberation libfreetype-dev libfontconfig-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick)
# scripts/fuzz: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# scripts/valgrind.
VALGRIND_PACKAGES=(valgrind)
# scripts/compare-ppmcie: the reference program and the timer.
COMPARE_PACKAGES=(netpbm hyperfine)
# scripts/package-check: the Debian package's tools and the .desktop check.
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils)

install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
