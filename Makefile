# A thin wrapper over the CMake presets.
#   make test          configure, build and run every test (preset release)
#   make demo          build and write the demo pictures and page into out/
#   make bench         build and run the benchmarks
#   make test PRESET=sanitize   the same tests under ASan and UBSan
#   make windows       cross-compile kvoDither.dll with MinGW-w64
#   make python        pip install ./python into a fresh venv and test it there
PRESET ?= release
BUILD := build/$(PRESET)
DEMO_DIR ?= out

.PHONY: all deps configure build test demo bench windows python clean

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

python: build
	@scripts/deps.sh python
	scripts/test_python_package.sh

clean:
	rm -rf build
