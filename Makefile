# The project's commands. `make run` and `make test` are the two the README starts with.
BUILD ?= build
ARGS ?= -R 1000 -C 1
JOBS ?= $(shell nproc)
# The build's sub-makes name no folders ("Entering directory ..."): their lines are CMake's own.
MAKEFLAGS += --no-print-directory
# The cross-built targets (see `make arm64` below): each one's triple, emulator and program suffix.
arm64_TRIPLE = aarch64-linux-gnu
arm64_EMULATOR = qemu-aarch64
arm64_EXE_SUFFIX =
# Windows x64 (MinGW-w64) under wine64 and Windows x86 (32-bit, MinGW-w64 i686) under wine32,
# both from wine's library folder. A Windows target's prefix (the Windows folders wine makes on
# its first start) lives in its build folder. Before the tests the prefix folder is made, a wine
# server started in it that stays up for the whole run (a server that ends between two runs costs
# the next start a new one, and can fail the program that starts just then), and the prefix made
# whole by wineboot, so that no test meets a prefix still being set up; the server ends after the
# tests, whatever they answered. Neither the server nor wine's services keep make's output open.
WINESERVER = /usr/lib/wine/wineserver
windows_TRIPLE = x86_64-w64-mingw32
windows_EMULATOR = /usr/lib/wine/wine64
windows_EXE_SUFFIX = .exe
windows32_TRIPLE = i686-w64-mingw32
windows32_EMULATOR = /usr/lib/wine/wine
windows32_EXE_SUFFIX = .exe
define wine_prepare
	mkdir -p $$WINEPREFIX && { $(WINESERVER) -p </dev/null >/dev/null 2>&1 || true; } && \
	  WINEDLLOVERRIDES="mscoree,mshtml=" $($(1)_EMULATOR) wineboot --init >/dev/null 2>&1 && \
	  $($(1)_EMULATOR) cmd /c exit >/dev/null 2>&1
endef
# The differential pass of a Windows target (tests/programs/process_fuzz/): random command lines,
# each run by this machine's program and the target's, whose standard output, status and
# standard error must be the same. The emulator is run by its path (the pass does not search PATH).
DIFFERENTIAL_RUNS ?= 1000
DIFFERENTIAL_SECONDS ?= 300
DIFFERENTIAL_SEED ?= 1
define differential
	$(BUILD)/tests/programs/process_fuzz --differential $(shell command -v $($(1)_EMULATOR)) \
	  build-$(1)/bin/zeltra$($(1)_EXE_SUFFIX) build-$(1)/bin/varno$($(1)_EXE_SUFFIX) \
	  $(BUILD)/bin/zeltra $(BUILD)/bin/varno $(DIFFERENTIAL_RUNS) $(DIFFERENTIAL_SECONDS) \
	  $(DIFFERENTIAL_SEED) $(JOBS)
endef
# WebAssembly (emscripten's wasm32): the programs are JavaScript files that node runs
# (build-web/bin/zeltra.js), and build-web/site/ is zeltra-design's page. Emscripten's optimiser
# needs the acorn parser of Debian's node-acorn (NODE_PATH). Its build knows this machine's
# programs, which the page's tests compare its entry with.
web_TRIPLE = wasm32-emscripten
web_EMULATOR = node
web_EXE_SUFFIX = .js
web_CONFIGURE = -DVARNO_HOST_BIN_DIR=$(CURDIR)/$(BUILD)/bin
web test-web bench-web: export NODE_PATH = /usr/share/nodejs
web_CHECK = $(call differential,web)
windows_CHECK = $(call differential,windows)
windows32_CHECK = $(call differential,windows32)
windows_PREPARE = $(call wine_prepare,windows)
windows32_PREPARE = $(call wine_prepare,windows32)
windows_FINISH = $(WINESERVER) -k 2>/dev/null || true
windows32_FINISH = $(windows_FINISH)
test-windows: export WINEPREFIX = $(CURDIR)/build-windows/wineprefix
test-windows32: export WINEPREFIX = $(CURDIR)/build-windows32/wineprefix
test-windows test-windows32: export WINEDEBUG = -all

.PHONY: all deps build run test bench bench-report bench-targets install uninstall package \
  package-arm64 package-windows sanitize tsan fuzz fuzz-process valgrind clean arm64 windows \
  windows32 web test-arm64 test-windows test-windows32 test-web bench-web web-tools audit-web

all: build

# Installs what the build needs when a fresh machine lacks it (Debian packages).
deps:
	@sh cmake/ensure-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The build shows its progress (CMake's percentage lines) and keeps everything it says in a log,
# which shows in full when the build fails; then the result line.
run:
	@mkdir -p $(BUILD)
	@{ $(MAKE) build 2>&1; echo $$? > $(BUILD)/make-run.status; } | tee $(BUILD)/make-run.log | \
	  grep --line-buffered '^\[ *[0-9]*%\]' || true
	@[ "$$(cat $(BUILD)/make-run.status)" = 0 ] || { cat $(BUILD)/make-run.log; exit 1; }
	@if [ -x $(BUILD)/bin/zeltra ]; then $(BUILD)/bin/zeltra $(ARGS); \
	else echo "zeltra is not built yet"; fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The table of docs/performance.md: every comparison of the benchmarks and of whole starts in
# interleaved rounds, with the commit, the processor and the load (bench/report.py; a few
# minutes). BENCH_ROUNDS, BENCH_CPU and BENCH_THREAD_CPUS override the rounds and the processors
# (by default the idlest ones); DOC=1 also writes the table into docs/performance.md. ZELTRA=path
# measures another build's zeltra, AGAINST_ZELTRA=path compares with one; STARTS_ONLY=1 runs only
# the start rows.
BENCH_ROUNDS ?= 7
bench-report: build
	python3 bench/report.py $(BUILD) --rounds $(BENCH_ROUNDS) \
	  $(if $(BENCH_CPU),--cpu $(BENCH_CPU)) $(if $(BENCH_THREAD_CPUS),--thread-cpus $(BENCH_THREAD_CPUS)) \
	  $(if $(ZELTRA),--zeltra $(ZELTRA)) $(if $(AGAINST_ZELTRA),--against-zeltra $(AGAINST_ZELTRA)) \
	  $(if $(STARTS_ONLY),--starts-only) $(if $(DOC),--doc docs/performance.md)

# The benchmarks of bench/targets/ on Linux x86-64, Windows x64 and Windows x86 side by side:
# BENCH_ROUNDS interleaved rounds, each program pinned to processor BENCH_CPU (default 2), the
# Windows ones under wine in their builds' prefixes (made and served as for their tests).
bench-targets: build windows windows32
	export WINEDEBUG=-all; \
	export WINEPREFIX=$(CURDIR)/build-windows/wineprefix; $(call wine_prepare,windows) && \
	export WINEPREFIX=$(CURDIR)/build-windows32/wineprefix; $(call wine_prepare,windows32) && \
	python3 bench/targets/side_by_side.py big_pairs $(BENCH_ROUNDS) $(or $(BENCH_CPU),2) \
	  linux=$(BUILD) windows=build-windows:$(windows_EMULATOR) \
	  windows32=build-windows32:$(windows32_EMULATOR); \
	status=$$?; \
	WINEPREFIX=$(CURDIR)/build-windows/wineprefix $(WINESERVER) -k 2>/dev/null; \
	WINEPREFIX=$(CURDIR)/build-windows32/wineprefix $(WINESERVER) -k 2>/dev/null; exit $$status

# zeltra, varno, zeltra-design, their manual pages and bash completions, the copyright file and
# changelog, and the runtime as a library (headers, static libraries, CMake and pkg-config files;
# cmake/library.cmake) under PREFIX (default /usr/local), staged below DESTDIR when it is given:
# `make install DESTDIR=/tmp/stage`. The list of what it installed goes to INSTALL_MANIFEST, and
# `make uninstall` removes exactly those files (cmake/uninstall.cmake), wherever they went.
PREFIX ?= /usr/local
INSTALL_MANIFEST ?= $(abspath $(BUILD))/installed-files.txt
install: build
	VARNO_INSTALL_MANIFEST="$(INSTALL_MANIFEST)" DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@cmake -DMANIFEST="$(INSTALL_MANIFEST)" -P cmake/uninstall.cmake

# The Debian packages (CPack, one per install component), in $(BUILD)/: zeltra_<version>_<arch>.deb
# (the programs) and libvarno-dev_<version>_<arch>.deb (the library); `make package-arm64` makes
# the arm64 pair in build-arm64/ from the cross build.
package: build
	cd $(BUILD) && cpack -G DEB

# The Windows download of each Windows target (CPack's ZIP, cmake/windows_package.cmake):
# build-windows/zeltra-<version>-windows-x64.zip and build-windows32/zeltra-<version>-windows-x86.zip.
package-windows: windows windows32
	cd build-windows && cpack -G ZIP
	cd build-windows32 && cpack -G ZIP

package-arm64: arm64
	cd build-arm64 && cpack -G DEB

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build.
SANITIZE_BUILD ?= build-asan
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNO_SANITIZE=ON \
	  -DVARNO_BENCH=OFF >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The threaded tests under ThreadSanitizer, in their own build (dynamically linked: the sanitizer
# needs its shared runtime): the store's load, strings, numbers, raises and handlers on many
# threads at once, and streams on two threads. Any report fails the run.
TSAN_BUILD ?= build-tsan
TSAN_TESTS ?= ^(Load|Threads)\.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNO_TSAN=ON \
	  -DVARNO_BENCH=OFF >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_reliability
	TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The libFuzzer targets (clang), each run for FUZZ_SECONDS over its corpus (fuzz/run.sh).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
fuzz:
	@sh cmake/ensure-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVARNO_FUZZ=ON -DVARNO_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	bash fuzz/run.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)
	@$(MAKE) --no-print-directory fuzz-process

# The whole-process pass: the built zeltra, varno and zeltra-design with random command lines from
# a fixed seed, bounded in runs and seconds (tests/programs/process_fuzz/). Fails on a signal, a
# hang, a status the programs do not document, status 0 after a last-chance report, the dump of an
# escaped C++ exception, or a plot's file left partial (zeltra-design's plots go into a folder of
# the pass, onto /dev/full and, as root, into a full tmpfs).
PROCESS_FUZZ_RUNS ?= 2000
PROCESS_FUZZ_SECONDS ?= 40
PROCESS_FUZZ_SEED ?= 1
fuzz-process: build
	$(BUILD)/tests/programs/process_fuzz $(BUILD)/bin/zeltra $(BUILD)/bin/varno $(PROCESS_FUZZ_RUNS) \
	  $(PROCESS_FUZZ_SECONDS) $(PROCESS_FUZZ_SEED) $(BUILD)/bin/zeltra-design

# valgrind memcheck over the end-to-end zeltra cases, on dynamically linked programs (valgrind
# cannot follow the allocator or the thread-local storage of a static binary).
VALGRIND_BUILD ?= build-valgrind
valgrind:
	@sh cmake/ensure-deps.sh valgrind
	cmake -S . -B $(VALGRIND_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNO_STATIC_PROGRAMS=OFF \
	  -DVARNO_BENCH=OFF >/dev/null
	cmake --build $(VALGRIND_BUILD) -j $(JOBS)
	ctest --test-dir $(VALGRIND_BUILD) --output-on-failure -j $(JOBS) -R '^Valgrind'

# Cross-built targets. `make <target>` builds into build-<target>/ (programs in its bin/) with the
# toolchain file cmake/toolchains/<triple>.cmake; `make test-arm64` / `make test-windows` run the target's unit tests
# under its emulator (ctest, through the toolchain's CMAKE_CROSSCOMPILING_EMULATOR), then this
# machine's end-to-end tests (label end_to_end) against the target's programs: the same tables of
# bytes and statuses as here. A target names its triple, the emulator that runs its programs from
# the end-to-end tests and the suffix of its programs' names (the names are set at the top).
CROSS_TARGETS = arm64 windows windows32 web  # the rule below names the same four
arm64 windows windows32 web:
	@sh cmake/ensure-deps.sh $@
	cmake -S . -B build-$@ -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/$($@_TRIPLE).cmake $($@_CONFIGURE) >/dev/null
	cmake --build build-$@ -j $(JOBS)

# The test half of a cross-built target: $(1) is its name. Its PREPARE runs first, its CHECK after
# the tables, and its FINISH last, after a failure too (the status stays the tests').
define test_cross_target
	$(if $($(1)_PREPARE),$($(1)_PREPARE) &&) { \
	  ctest --test-dir build-$(1) --output-on-failure -j $(JOBS) && \
	  VARNO_TARGET_BIN_DIR=$(CURDIR)/build-$(1)/bin VARNO_TARGET_EMULATOR="$($(1)_EMULATOR)" \
	  VARNO_TARGET_EXE_SUFFIX="$($(1)_EXE_SUFFIX)" \
	    ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L end_to_end \
	  $(if $($(1)_CHECK),&& $($(1)_CHECK)); }; \
	status=$$?; $(if $($(1)_FINISH),$($(1)_FINISH);) exit $$status
endef

test-arm64: arm64 build
	$(call test_cross_target,arm64)

test-windows: windows build
	$(call test_cross_target,windows)

test-windows32: windows32 build
	$(call test_cross_target,windows32)

# The page's audit tools from npm, pinned by tests/web/audit/package-lock.json (Lighthouse 12.2.3,
# which runs on Debian's node, and axe-core), installed there when the lock is newer than them.
WEB_TOOLS = tests/web/audit
web-tools: $(WEB_TOOLS)/node_modules/.package-lock.json
$(WEB_TOOLS)/node_modules/.package-lock.json: $(WEB_TOOLS)/package.json $(WEB_TOOLS)/package-lock.json
	cd $(WEB_TOOLS) && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

# The web target's unit tests run under node and its programs through the tables as the others;
# build-web's tests also hold the page's module to zeltra-design (tests/web/entry_test.js) and
# drive the page in headless Chromium (tests/web/page_test.py, axe-core from web-tools included).
test-web: web build web-tools
	$(call test_cross_target,web)

# Lighthouse on the mobile and desktop presets and axe-core at 360 and 1280 px, light and dark, on
# the page served from 127.0.0.1 (bench/web/audit.py): every category 95 or more, no violation.
audit-web: web web-tools
	/usr/bin/python3 bench/web/audit.py build-web/site $(WEB_TOOLS) --runs $(AUDIT_RUNS)
AUDIT_RUNS ?= 3

# The page's budgets in headless Chromium (bench/web/page.py): its size with all it loads, the
# first result after the page starts loading, one recomputation, a sweep of 100,000 points, and
# Lighthouse's scores (bench/web/audit.py); DOC=1 also writes the table into docs/performance.md.
bench-web: web web-tools
	/usr/bin/python3 bench/web/page.py build-web/site --rounds $(BENCH_ROUNDS) --tools $(WEB_TOOLS) \
	  $(if $(DOC),--doc docs/performance.md)

# Every build folder that the targets above make.
clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(VALGRIND_BUILD) \
	  $(foreach target,$(CROSS_TARGETS),build-$(target))
