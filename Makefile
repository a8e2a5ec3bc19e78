# A thin wrapper over the CMake presets.
#   make test          configure, build and run every test (preset release)
#   make demo          build and write the demo pictures and page into out/
#   make bench         build and run the benchmarks
#   make bench-peers   the exports beside the tools people use instead
#   make quality       the palette dithers beside the peers' on photographs,
#                      by the blurred difference (Markdown tables)
#   make readme-picture  the README's picture, one photograph dithered eight
#                      ways by the tool: docs/readme/dithered-photograph.png
#   make test PRESET=sanitize   the same tests under ASan and UBSan
#   make install PREFIX=DIR     a stripped release build of the library and
#                      the tool, installed under DIR (/usr/local by default)
#   make package       the Debian packages libkvodither1, libkvodither-dev
#                      and kvodither, build/package/*.deb
#   make windows       cross-compile kvoDither.dll with MinGW-w64
#   make test-windows  the unit tests cross-compiled and run under Wine
#   make test-arm64    the library, its tests and the tool cross-compiled for
#                      arm64 (aarch64-linux-gnu), the tests run under qemu-aarch64
#   make python        pip install ./python into a fresh venv and test it there
#   make fuzz          build the libFuzzer targets (clang) and run each from
#                      its corpus, FUZZ_SECONDS each, FUZZ_JOBS at a time
#   make web           the WebAssembly module (Emscripten) laid into the npm
#                      package under web/, whose page is web/page/
#   make test-web      the package's node tests (every method hashed against
#                      the native library, the npm pack tarball installed in a
#                      scratch project) and the page's test in headless Chromium
PRESET ?= release
BUILD := build/$(PRESET)
DEMO_DIR ?= out
PREFIX ?=
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4

.PHONY: all deps configure build test demo bench bench-peers quality readme-picture install package windows test-windows test-arm64 python fuzz web test-web clean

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

quality:
	bench/peers/quality.sh

readme-picture: build
	scripts/readme_picture.sh $(BUILD)/tools/kvodither

# The install and package builds treat warnings as warnings: GCC 12 at -O3
# reports string copies of the tool that cannot overlap as overlapping
# (-Wrestrict).
install: deps
	cmake --preset install
	cmake --build --preset install
	cmake --install build/install --strip $(if $(PREFIX),--prefix $(PREFIX))

package:
	@scripts/deps.sh packaging
	cmake --preset package
	cmake --build --preset package
	cpack --preset package

windows:
	@scripts/deps.sh windows
	cmake --preset windows
	cmake --build --preset windows

test-windows:
	@scripts/deps.sh windows-tests
	cmake --preset windows-tests
	cmake --build --preset windows-tests
	ctest --preset windows-tests

test-arm64:
	@scripts/deps.sh arm64
	cmake --preset arm64
	cmake --build --preset arm64
	KVO_REQUIRE_TWINS=neon ctest --preset arm64
	KVO_FORCE_SCALAR=1 ctest --preset arm64

python: build
	@scripts/deps.sh python
	scripts/test_python_package.sh

fuzz:
	@scripts/deps.sh analysis
	cmake --preset fuzz
	cmake --build --preset fuzz --target kvo_fuzz_targets
	fuzz/run_targets.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

web:
	@scripts/deps.sh web
	cmake --preset web
	cmake --build --preset web
	node web/scripts/build.mjs

# The native build gives the hashes the module's results must equal.
test-web: build web
	cd web && npm ci --no-audit --no-fund
	cd web && node --test test/*.test.js

clean:
	rm -rf build web/lib web/node_modules
