# A thin wrapper over the CMake presets.
#   make test          configure, build and run every test (preset release)
#   make demo          build and write the demo pictures and page into out/
#   make bench         build and run the benchmarks
#   make test PRESET=sanitize   the same tests under ASan and UBSan
#   make windows       cross-compile kvoDither.dll with MinGW-w64
#   make fuzz          build the libFuzzer targets (clang) and run each from
#                      its corpus, FUZZ_SECONDS each, FUZZ_JOBS at a time
PRESET ?= release
BUILD := build/$(PRESET)
DEMO_DIR ?= out
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4

.PHONY: all deps configure build test demo bench windows fuzz clean

all: build

deps:
	@scripts/deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

demo: build
	@mkdir -p $(DEMO_DIR)
	$(BUILD)/tools/kvodither demo $(DEMO_DIR)

bench: deps
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench/kvo_benchmarks

windows:
	@scripts/deps.sh windows
	cmake --preset windows
	cmake --build --preset windows

fuzz:
	@scripts/deps.sh analysis
	cmake --preset fuzz
	cmake --build --preset fuzz --target kvo_fuzz_targets
	fuzz/run_targets.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf build
