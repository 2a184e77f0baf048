# Debian packages the project needs, and the configuring of a build folder;
# sourced by the scripts.
# Installs the missing ones (apt-get update first), and nothing when all are there.

# The diagram core draws with cairo (text through its FreeType/fontconfig
# backend, Liberation Sans for "Arial") and encodes PNG with ISA-L's deflate
# and zlib's checksums and JPEG with libjpeg-turbo; the user's photographs
# are read with libpng, libjpeg-turbo and libtiff, their ICC profiles with
# Little CMS; only the window needs Qt.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libcairo2-dev zlib1g-dev libisal-dev libjpeg62-turbo-dev fonts-liberation
                libpng-dev libtiff-dev liblcms2-dev qt6-base-dev qt6-base-dev-tools libgl-dev libcli11-dev)
# Tests: libpng also as the reference PNG reader; xmllint, rsvg-convert and
# pdftoppm/pdftotext check the vector files; Xvfb and friends the real window.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev libxml2-utils librsvg2-bin poppler-utils
               xvfb xauth xdotool x11-utils imagemagick)
# scripts/fuzz: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# scripts/valgrind.
VALGRIND_PACKAGES=(valgrind)
# scripts/compare-ppmcie and scripts/compare-decoders: the reference programs
# (ppmcie; djpeg and tiffcp, which decode with the same libraries) and the timer.
COMPARE_PACKAGES=(netpbm libjpeg-turbo-progs libtiff-tools hyperfine time)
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

# Configures the build folder $1 so that it has the targets a script builds:
# a new folder as a Release build; with "benchmarks" as $2, the benchmark
# programs switched on in it, whatever else it was configured with (so that
# a build/ that scripts/run made without them gains them).
configure_build() {
    local build="$1" options=()
    [ "${2:-}" = benchmarks ] && options+=(-DOSTRIVAL_BENCHMARKS=ON)
    if [ -f "$build/CMakeCache.txt" ]; then
        [ ${#options[@]} -eq 0 ] || cmake -S . -B "$build" "${options[@]}" >/dev/null
    else
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRIVAL_TESTS=OFF -DOSTRIVAL_BENCHMARKS=OFF \
              "${options[@]}" >/dev/null
    fi
}
