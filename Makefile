# Single entry point: every target installs what it needs first.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench fuzz soak install clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 900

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
