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

clean:
	@rm -rf $(BUILD_DIR)
