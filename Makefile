# Single entry point: every target installs the packages it needs first, and only those
# (scripts/install-deps.sh, in groups; `./scripts/install-deps.sh --list` shows them).
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure configure-tests configure-bench build build-tests format format-check test test-release test-asan tsan demo artwork presets-doc bench bench-peers test-math-by-processor check-exp-exhaustive fuzz soak install uninstall package clean

all: build

DEPS = ./scripts/install-deps.sh
deps:
	@$(DEPS) build tests bench

# A plain build: the plug-ins, the app and the tools. A new build folder leaves the tests and the
# benchmarks out (they need many more packages); once a test target has configured them, they
# stay in.
CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
configure:
	@$(DEPS) build
	@$(CONFIGURE) $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DGLOWSTAGE_BUILD_TESTS=OFF -DGLOWSTAGE_BUILD_BENCH=OFF) $(CMAKE_FLAGS) >/dev/null

configure-tests:
	@$(DEPS) build tests bench
	@$(CONFIGURE) -DGLOWSTAGE_BUILD_TESTS=ON -DGLOWSTAGE_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null

configure-bench:
	@$(DEPS) build bench
	@$(CONFIGURE) -DGLOWSTAGE_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)
	@grep -q '^GLOWSTAGE_BUILD_TESTS:BOOL=OFF' $(BUILD_DIR)/CMakeCache.txt && echo "built without the tests: make test-release builds and runs them" || true

build-tests: configure-tests
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The C++ files formatted in place as .clang-format describes; format-check fails on any file
# that differs and names the places.
format:
	@$(DEPS) format
	@./scripts/format.sh

format-check:
	@$(DEPS) format
	@./scripts/check-format.sh

# Everything CI runs: the formatting check first, then the concurrency test under
# ThreadSanitizer, the suite under AddressSanitizer and UndefinedBehaviorSanitizer with a bounded
# fuzzing pass, the suite in the release build, and the Windows build's tests under Wine last.
# `make test-release` runs the release part alone. Four build trees, about 7 GB beside the
# compiler cache: $(TSAN_DIR), $(ASAN_DIR), $(BUILD_DIR) and $(WINDOWS_DIR).
test: test-announce format-check tsan test-asan fuzz-ci test-release test-windows

.PHONY: test-announce
test-announce:
	@echo "make test: installs the build, test and Windows packages, then builds four trees, about 7 GB in all (the Windows tree 4.6 of them, with its Wine prefixes):"
	@echo "  $(TSAN_DIR) (ThreadSanitizer), $(ASAN_DIR) (ASan/UBSan and the fuzzer), $(BUILD_DIR) (release, with the plug-ins),"
	@echo "  $(WINDOWS_DIR) (the Windows build, its tests run under Wine)"

test-release: build-tests
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 900

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (clang); any
# report fails. The plug-in formats are left out: a host cannot load a sanitized bundle. The
# settings fuzzer is built in the same tree, so JUCE is compiled once for both.
ASAN_DIR ?= build-asan
ASAN_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOWSTAGE_WARNINGS_AS_ERRORS=ON \
	-DGLOWSTAGE_SANITIZE=address,undefined -DGLOWSTAGE_FUZZ=ON -DGLOWSTAGE_BUILD_PLUGIN=OFF -DGLOWSTAGE_BUILD_BENCH=OFF >/dev/null
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0
test-asan:
	@$(DEPS) build tests
	@$(ASAN_CONFIGURE)
	@cmake --build $(ASAN_DIR) --parallel $(JOBS)
	@cd $(ASAN_DIR) && $(SANITIZER_ENV) ctest --output-on-failure --parallel $(JOBS) --timeout 1800

# Audio, editor timer, host automation and settings at once under ThreadSanitizer (clang); any
# report fails.
TSAN_DIR ?= build-tsan
tsan:
	@$(DEPS) build tests
	@CC=clang CXX=clang++ cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOWSTAGE_WARNINGS_AS_ERRORS=ON \
		-DGLOWSTAGE_SANITIZE=thread -DGLOWSTAGE_BUILD_PLUGIN=OFF -DGLOWSTAGE_BUILD_BENCH=OFF -DGLOWSTAGE_BUILD_TOOLS=OFF >/dev/null
	@cmake --build $(TSAN_DIR) --parallel $(JOBS) --target glowstage_concurrency_tests
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_DIR)/tests/glowstage_concurrency_tests

# The command-line tools alone (not the plug-ins: make build), then a guitar clip through the
# circuit clean and driven, and the analysis of both; all of it lands in $(DEMO_DIR). Without the
# recorded sample a plucked string is made. DEMO_CLEAN and DEMO_DRIVEN replace the demo's own
# settings (scripts/demo.sh: clean below its 1 % THD point, driven at about the same level).
DEMO_DIR ?= $(BUILD_DIR)/demo
DEMO_SAMPLE ?= /usr/share/sonic-pi/samples/guit_e_fifths.flac
DEMO_CLEAN ?=
DEMO_DRIVEN ?=
demo: configure
	@$(DEPS) demo
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target glowstage-render glowstage-pluck
	@./scripts/demo.sh "$(BUILD_DIR)/tools/render" "$(DEMO_DIR)" "$(DEMO_SAMPLE)" "$(DEMO_CLEAN)" "$(DEMO_DRIVEN)"

# The editor's images (each at one and at two pixels to the unit), drawn again by the artwork
# tool into editor/resources; the next build embeds them.
artwork: configure
	@$(DEPS) artwork
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target glowstage-artwork
	@$(BUILD_DIR)/tools/artwork/glowstage-artwork editor/resources

# docs/presets.md and its pictures, written from the preset table with the analyzer's figures.
presets-doc: configure
	@$(DEPS) artwork
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target glowstage-presets-doc
	@$(BUILD_DIR)/tools/presets/glowstage-presets-doc docs

# An hour of audio per sample rate and channel count; CI runs a few seconds of each.
SOAK_SECONDS ?= 3600
soak: build-tests
	@cd $(BUILD_DIR) && GLOWSTAGE_SOAK_SECONDS=$(SOAK_SECONDS) ctest -L soak --output-on-failure --parallel $(JOBS) --timeout 0 -V | grep -E "soak [0-9]|tests passed|tests failed|Failed"

# Speed, as ratios of medians of five repetitions (in shuffled order, so that a neighbour's
# burst does not fall on one workload alone) measured in one run, pinned to one core
# (BENCH_CORE) where taskset exists; then, where valgrind exists, instructions per sample
# counted by callgrind.
BENCH_CORE ?= 1
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
bench: configure-bench
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target glowstage_bench
	@$(shell command -v taskset >/dev/null 2>&1 && echo taskset -c $(BENCH_CORE)) $(BUILD_DIR)/bench/glowstage_bench $(BENCH_ARGS)
	@./scripts/bench-instructions.sh $(BUILD_DIR)/bench/glowstage_bench

# Glowstage's LV2 against Debian's guitarix amplifier (12AU7, no cabinet; mono and stereo) and
# ZamTube through one LV2 host of ours, on the demo clip, in one run pinned to BENCH_CORE.
PEERS_CLIP ?= $(BUILD_DIR)/bench-peers/clip.wav
bench-peers: configure-tests
	@$(DEPS) bench-peers
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target glowstage_lv2_host Glowstage_LV2 GlowstageMono_LV2 glowstage-render glowstage-pluck
	@mkdir -p "$(dir $(PEERS_CLIP))"
	@if [ -f "$(DEMO_SAMPLE)" ]; then $(BUILD_DIR)/tools/render/glowstage-render -q --bypass --format f32 "$(DEMO_SAMPLE)" -o "$(PEERS_CLIP)"; \
	else $(BUILD_DIR)/tools/render/glowstage-pluck "$(PEERS_CLIP)"; fi
	@./scripts/bench-peers.sh $(BUILD_DIR)/tests/realhosts/glowstage_lv2_host "$(abspath $(ARTEFACTS))/LV2:$(abspath $(MONO_ARTEFACTS))/LV2" "$(PEERS_CLIP)" $(BENCH_CORE)

# The vector exp and log against the C library on all 2^32 inputs of each, once as the library
# picks its build on this processor and once held to its plain SSE2 build (a minute or two).
# The engine, golden, pair and processor tests in a build whose exp/log take the path of the
# platforms without glibc (the build glibc would run on this processor, never the library's).
MATH_DIR ?= build-math-by-processor
test-math-by-processor:
	@$(DEPS) build tests
	@cmake -S . -B $(MATH_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DGLOWSTAGE_MATH_BY_PROCESSOR=ON \
		-DGLOWSTAGE_BUILD_PLUGIN=OFF -DGLOWSTAGE_BUILD_BENCH=OFF -DGLOWSTAGE_BUILD_TOOLS=OFF >/dev/null
	@cmake --build $(MATH_DIR) --parallel $(JOBS) --target glowstage_engine_tests glowstage_processor_tests
	@cd $(MATH_DIR) && ctest -L 'engine|processor' --output-on-failure --parallel $(JOBS) --timeout 900

check-exp-exhaustive: configure-tests
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target glowstage_exhaustive_math_check
	@$(BUILD_DIR)/tests/glowstage_exhaustive_math_check
	@GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA $(BUILD_DIR)/tests/glowstage_exhaustive_math_check

# The settings fuzzer (libFuzzer, clang, AddressSanitizer and UndefinedBehaviorSanitizer) in the
# sanitizer build directory, bounded by FUZZ_SECONDS or FUZZ_RUNS inputs, whichever ends first. The
# seeds in tests/fuzz/corpus are only read; new inputs go to $(FUZZ_DIR)/settings. Any crash,
# leak or sanitizer report fails. fuzz-ci starts from the seeds alone with a fixed seed, so a
# failure in CI reproduces.
FUZZ_DIR ?= $(ASAN_DIR)
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 200000
FUZZ_FLAGS ?=
FUZZ_RUN = ./scripts/run-fuzzer.sh $(FUZZ_DIR)/tests/fuzz/glowstage_settings_fuzzer $(FUZZ_DIR)/settings \
	tests/fuzz/corpus $(FUZZ_SECONDS) $(FUZZ_RUNS) -dict=tests/fuzz/settings.dict
.PHONY: fuzz-build fuzz-ci
fuzz-build:
	@$(DEPS) build tests
	@$(ASAN_CONFIGURE)
	@cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target glowstage_settings_fuzzer

fuzz: fuzz-build
	@$(FUZZ_RUN) $(FUZZ_FLAGS)

fuzz-ci: fuzz-build
	@rm -rf $(FUZZ_DIR)/settings
	@$(FUZZ_RUN) -seed=1 $(FUZZ_FLAGS)

# The LV2 bundles, stereo and mono (their factory presets inside), into ~/.lv2, the VST3 bundle into ~/.vst3 and its
# factory presets into the user preset folder ~/.vst3/presets/ZELK/Glowstage, the Standalone app
# and the command-line tools into ~/.local/bin.
LV2_INSTALL_DIR ?= $(HOME)/.lv2
VST3_INSTALL_DIR ?= $(HOME)/.vst3
BIN_INSTALL_DIR ?= $(HOME)/.local/bin
INSTALL_TOOLS ?= glowstage-render glowstage-pluck
ARTEFACTS = $(BUILD_DIR)/plugin/Glowstage_artefacts/$(BUILD_TYPE)
MONO_ARTEFACTS = $(BUILD_DIR)/plugin/GlowstageMono_artefacts/$(BUILD_TYPE)
install: build
	@mkdir -p "$(LV2_INSTALL_DIR)" "$(VST3_INSTALL_DIR)" "$(BIN_INSTALL_DIR)"
	@rm -rf "$(LV2_INSTALL_DIR)/Glowstage.lv2" "$(LV2_INSTALL_DIR)/Glowstage Mono.lv2" "$(VST3_INSTALL_DIR)/Glowstage.vst3"
	@cp -R "$(ARTEFACTS)/LV2/Glowstage.lv2" "$(MONO_ARTEFACTS)/LV2/Glowstage Mono.lv2" "$(LV2_INSTALL_DIR)/"
	@cp -R "$(ARTEFACTS)/VST3/Glowstage.vst3" "$(VST3_INSTALL_DIR)/"
	@rm -rf "$(VST3_INSTALL_DIR)/presets/ZELK/Glowstage" && mkdir -p "$(VST3_INSTALL_DIR)/presets/ZELK"
	@cp -R "$(BUILD_DIR)/plugin/Glowstage_artefacts/vst3-presets/ZELK/Glowstage" "$(VST3_INSTALL_DIR)/presets/ZELK/"
	@install -m 755 "$(ARTEFACTS)/Standalone/Glowstage" "$(BIN_INSTALL_DIR)/Glowstage"
	@for t in $(INSTALL_TOOLS); do \
		f=$$(find "$(BUILD_DIR)/tools" -type f -name "$$t" -perm -u+x 2>/dev/null | head -n 1); \
		[ -n "$$f" ] && install -m 755 "$$f" "$(BIN_INSTALL_DIR)/$$t" && echo "installed $(BIN_INSTALL_DIR)/$$t"; \
	done; true
	@echo "installed $(LV2_INSTALL_DIR)/Glowstage.lv2 and Glowstage Mono.lv2, $(VST3_INSTALL_DIR)/Glowstage.vst3, the VST3 presets in $(VST3_INSTALL_DIR)/presets/ZELK/Glowstage and $(BIN_INSTALL_DIR)/Glowstage"

# What install copied, removed again; the folders themselves stay.
uninstall:
	@rm -rf "$(LV2_INSTALL_DIR)/Glowstage.lv2" "$(LV2_INSTALL_DIR)/Glowstage Mono.lv2" "$(VST3_INSTALL_DIR)/Glowstage.vst3" \
		"$(VST3_INSTALL_DIR)/presets/ZELK/Glowstage" "$(BIN_INSTALL_DIR)/Glowstage"
	@for t in $(INSTALL_TOOLS); do rm -f "$(BIN_INSTALL_DIR)/$$t"; done
	@rmdir "$(VST3_INSTALL_DIR)/presets/ZELK" 2>/dev/null || true
	@echo "removed Glowstage.lv2 and Glowstage Mono.lv2 from $(LV2_INSTALL_DIR), Glowstage.vst3 and its presets from $(VST3_INSTALL_DIR), Glowstage $(INSTALL_TOOLS) from $(BIN_INSTALL_DIR)"

# A Debian package of the release build, in $(BUILD_DIR): glowstage_2.1.2_amd64.deb.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The Windows x86-64 build, cross-compiled with MinGW-w64 into $(WINDOWS_DIR): the VST3 bundle,
# the Standalone Glowstage.exe, glowstage-render.exe and the VST3 presets. The static libraries
# Debian's JUCE leaves out are built once from Debian's source packages into $(WINDOWS_DEPS).
# test-windows runs the Windows build's tests under Wine, each program whole (one Wine prefix
# and persistent server for those without a window), the renderer against this tree's Linux one.
# package-windows makes the zip and the installer in $(WINDOWS_DIR).
WINDOWS_DIR ?= build-windows
WINDOWS_DEPS ?= $(WINDOWS_DIR)/deps
WINDOWS_PRODUCTS = Glowstage_VST3 Glowstage_Standalone glowstage-render glowstage_vst3_presets
.PHONY: windows-deps windows-configure windows package-windows test-windows
windows-deps:
	@$(DEPS) build windows
	@./scripts/windows/build-deps.sh "$(WINDOWS_DEPS)" $(JOBS)

windows-configure: windows-deps
	@cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=scripts/windows/Toolchain.cmake \
		-DGLOWSTAGE_WINDOWS_DEPS="$(abspath $(WINDOWS_DEPS))" -DCMAKE_BUILD_TYPE=Release -DGLOWSTAGE_BUILD_BENCH=OFF \
		-DGLOWSTAGE_LINUX_RENDER="$(abspath $(BUILD_DIR))/tools/render/glowstage-render" -DGLOWSTAGE_DEMO_CLIP="$(DEMO_SAMPLE)" \
		-DGLOWSTAGE_LINUX_SCREEN_CHECK="$(abspath $(BUILD_DIR))/tests/realhosts/glowstage_screen_check" >/dev/null

windows: windows-configure
	@cmake --build $(WINDOWS_DIR) --parallel $(JOBS) --target $(WINDOWS_PRODUCTS)

package-windows: windows
	@./scripts/windows/package.sh "$(WINDOWS_DIR)"

test-windows: build-tests package-windows
	@cmake --build $(WINDOWS_DIR) --parallel $(JOBS)
	@cd $(WINDOWS_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 900

clean:
	@rm -rf $(BUILD_DIR) $(WINDOWS_DIR)
