#!/bin/sh
# Installs the Debian packages the build needs, when they are missing (fresh machines).
# As root it installs them; otherwise it prints the one command to run and stops with status 1.
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev libgmock-dev"
[ -f /usr/include/benchmark/benchmark.h ] || need="$need libbenchmark-dev"
# Python 3: the start path's list and its check (cmake/start_path/order.py), the benchmark report
# (bench/report.py) and the fuzz seeds.
command -v python3 >/dev/null 2>&1 || need="$need python3"
# {fmt}: the forms benchmark compares against it, and with fast_float it builds the twin of the
# library's column example (examples/column_fmt.cpp), which a test holds to the same output.
[ -f /usr/include/fmt/format.h ] || need="$need libfmt-dev"
[ -f /usr/include/fast_float/fast_float.h ] || need="$need libfast-float-dev"
# jemalloc and mimalloc: only the hunk store's benchmark loads them (dlopen), as references.
dpkg-query -W -f='${Status}' libjemalloc2 2>/dev/null | grep -q "ok installed" || need="$need libjemalloc2"
dpkg-query -W -f='${Status}' libmimalloc2.0 2>/dev/null | grep -q "ok installed" || need="$need libmimalloc2.0"
# zeltra-design's plot test: the SVG is parsed by xmllint, rendered by rsvg-convert, and the
# rendering read with libpng.
command -v xmllint >/dev/null 2>&1 || need="$need libxml2-utils"
command -v rsvg-convert >/dev/null 2>&1 || need="$need librsvg2-bin"
[ -f /usr/include/png.h ] || need="$need libpng-dev"
# zeltra-design's netlist test: ngspice runs the netlists it writes, and its AC gain and phase
# and transient times are compared with the designer's.
command -v ngspice >/dev/null 2>&1 || need="$need ngspice"
# The install tests: the manual pages are checked with mandoc and groff, the packages unpacked
# with dpkg-deb and checked with lintian, and the library's example built with pkg-config.
command -v mandoc >/dev/null 2>&1 || need="$need mandoc"
command -v groff >/dev/null 2>&1 || need="$need groff-base"
command -v dpkg-deb >/dev/null 2>&1 || need="$need dpkg"
command -v lintian >/dev/null 2>&1 || need="$need lintian"
command -v pkg-config >/dev/null 2>&1 || need="$need pkgconf"
# "fuzz": clang with its libFuzzer and sanitizer runtimes; "valgrind": valgrind; a cross-built
# target ("arm64", "windows", "windows32", "web"): its compiler, the emulator that runs its
# programs here, and the GoogleTest sources that its tests are built from; for "web" also the
# acorn parser that emscripten's optimiser runs on node, and the browser, its WebDriver and
# Debian's Python bindings of Selenium for the page's tests and benchmark (Debian's own python3,
# whatever python3 comes first on the PATH), and npm for the page's audit tools.
case "${1:-}" in
  fuzz)
    command -v clang++ >/dev/null 2>&1 || need="$need clang"
    if ! command -v clang++ >/dev/null 2>&1 ||
      [ ! -f "$(clang++ -print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" ]; then
      need="$need libclang-rt-dev"
    fi ;;
  valgrind)
    command -v valgrind >/dev/null 2>&1 || need="$need valgrind" ;;
  arm64)
    command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || need="$need g++-aarch64-linux-gnu"
    command -v qemu-aarch64 >/dev/null 2>&1 || need="$need qemu-user"
    [ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest" ;;
  windows)
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-x86-64"
    [ -x /usr/lib/wine/wine64 ] || need="$need wine64"
    [ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest" ;;
  windows32)
    # wine32 is a package of the i386 architecture, which Debian adds on request.
    command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-i686"
    if [ ! -x /usr/lib/wine/wine ]; then
      need="$need wine32:i386"
      dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || add_i386=yes
    fi
    [ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest" ;;
  web)
    command -v em++ >/dev/null 2>&1 || need="$need emscripten"
    command -v node >/dev/null 2>&1 || need="$need nodejs"
    [ -f /usr/share/nodejs/acorn/package.json ] || need="$need node-acorn"
    [ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest"
    command -v chromium >/dev/null 2>&1 || need="$need chromium"
    command -v chromedriver >/dev/null 2>&1 || need="$need chromium-driver"
    command -v chromium-headless-shell >/dev/null 2>&1 || need="$need chromium-headless-shell"
    /usr/bin/python3 -c "import selenium" >/dev/null 2>&1 || need="$need python3-selenium"
    # npm installs the page's audit tools (Lighthouse, axe-core) pinned in tests/web/audit.
    command -v npm >/dev/null 2>&1 || need="$need npm" ;;
esac
[ -n "$need" ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  sudo=""
  command -v sudo >/dev/null 2>&1 && sudo="sudo "
  echo "missing packages; install them with:" >&2
  [ -z "${add_i386:-}" ] || echo "  ${sudo}dpkg --add-architecture i386" >&2
  echo "  ${sudo}apt-get install$need" >&2
  exit 1
fi
echo "installing:$need"
[ -z "${add_i386:-}" ] || dpkg --add-architecture i386 || exit 1
apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
