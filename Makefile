# The project's commands. `make run` and `make test` are the two the README starts with.
BUILD ?= build
ARGS ?= -R 1000 -C 1
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench install package sanitize fuzz valgrind clean

all: build

# Installs what the build needs when a fresh machine lacks it (Debian packages).
deps:
	@sh tools/ensure-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The build's own output goes to a log and shows only when the build fails.
run:
	@mkdir -p $(BUILD)
	@$(MAKE) --no-print-directory build > $(BUILD)/make-run.log 2>&1 || { cat $(BUILD)/make-run.log; exit 1; }
	@if [ -x $(BUILD)/bin/zeltra ]; then $(BUILD)/bin/zeltra $(ARGS); \
	else echo "zeltra is not built yet"; fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# zeltra, varno, their manual pages and varno's bash completion under PREFIX (default
# /usr/local), staged below DESTDIR when it is given: `make install DESTDIR=/tmp/stage`.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package (CPack), in $(BUILD)/: zeltra_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build.
SANITIZE_BUILD ?= build-asan
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNO_SANITIZE=ON \
	  -DVARNO_BENCH=OFF >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang), each run for FUZZ_SECONDS over its corpus (fuzz/run.sh).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
fuzz:
	@sh tools/ensure-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVARNO_FUZZ=ON -DVARNO_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	bash fuzz/run.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

# valgrind memcheck over the end-to-end zeltra cases, on dynamically linked programs (valgrind
# cannot follow the allocator or the thread-local storage of a static binary).
VALGRIND_BUILD ?= build-valgrind
valgrind:
	@sh tools/ensure-deps.sh valgrind
	cmake -S . -B $(VALGRIND_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNO_STATIC_PROGRAMS=OFF \
	  -DVARNO_BENCH=OFF >/dev/null
	cmake --build $(VALGRIND_BUILD) -j $(JOBS)
	ctest --test-dir $(VALGRIND_BUILD) --output-on-failure -j $(JOBS) -R '^Valgrind'

clean:
	rm -rf $(BUILD)
