# The project's commands. `make run` and `make test` are the two the README starts with.
BUILD ?= build
ARGS ?= -R 1000 -C 1
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench sanitize clean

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

clean:
	rm -rf $(BUILD)
