# Debian packages the project needs; sourced by scripts/run and scripts/test.
# Installs the missing ones (apt-get update first), and nothing when all are there.

# The diagram core draws with cairo (text through its FreeType/fontconfig
# backend, Liberation Sans for "Arial") and encodes PNG with zlib and JPEG
# with libjpeg-turbo; only the window needs Qt.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libcairo2-dev zlib1g-dev libjpeg62-turbo-dev fonts-liberation
                qt6-base-dev qt6-base-dev-tools libgl-dev)
# Tests: libpng as the reference PNG reader; xmllint, rsvg-convert and
# pdftoppm/pdftotext check the vector files; Xvfb and friends the real window.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev libpng-dev libxml2-utils librsvg2-bin poppler-utils
               xvfb xauth xdotool x11-utils imagemagick)
# scripts/fuzz: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# scripts/valgrind.
VALGRIND_PACKAGES=(valgrind)
# scripts/compare-ppmcie: the reference program and the timer.
COMPARE_PACKAGES=(netpbm hyperfine time)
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
