# Single entry point: every target installs what it needs first.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test test-asan demo bench fuzz soak install clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 900

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (clang); any
# report fails. The plug-in formats are left out: a host cannot load a sanitized bundle.
ASAN_DIR ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0
test-asan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DGLOWSTAGE_SANITIZE=address,undefined -DGLOWSTAGE_BUILD_PLUGIN=OFF -DGLOWSTAGE_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_DIR) --parallel $(JOBS)
	@cd $(ASAN_DIR) && $(SANITIZER_ENV) ctest --output-on-failure --parallel $(JOBS) --timeout 1800

# An hour of audio per sample rate and channel count; CI runs a few seconds of each.
SOAK_SECONDS ?= 3600
soak: build
	@cd $(BUILD_DIR) && GLOWSTAGE_SOAK_SECONDS=$(SOAK_SECONDS) ctest -L soak --output-on-failure --parallel $(JOBS) --timeout 0 -V | grep -E "soak [0-9]|tests passed|tests failed|Failed"

# Speed, as ratios measured in one run, pinned to one core where taskset exists; then, where
# valgrind exists, instructions per sample counted by callgrind.
bench: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target glowstage_bench
	@$(shell command -v taskset >/dev/null 2>&1 && echo taskset -c 1) $(BUILD_DIR)/bench/glowstage_bench $(BENCH_ARGS)
	@./scripts/bench-instructions.sh $(BUILD_DIR)/bench/glowstage_bench

clean:
	@rm -rf $(BUILD_DIR)
