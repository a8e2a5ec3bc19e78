# A thin wrapper over the CMake presets.
#   make test          configure, build and run every test (preset release)
#   make demo          build and write the demo pictures and page into out/
#   make bench         build and run the benchmarks
#   make bench-peers   the exports beside the tools people use instead
#   make test PRESET=sanitize   the same tests under ASan and UBSan
#   make windows       cross-compile kvoDither.dll with MinGW-w64
PRESET ?= release
BUILD := build/$(PRESET)
DEMO_DIR ?= out

.PHONY: all deps configure build test demo bench bench-peers windows clean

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

bench-peers:
	bench/peers/run.sh

windows:
	@scripts/deps.sh windows
	cmake --preset windows
	cmake --build --preset windows

clean:
	rm -rf build
