# Two commands for a new machine:
#   make run   sets up, builds and starts the game
#   make test  sets up, builds and runs every test
# and, for players, make package: the Debian package zelvane_<version>_<arch>.deb,
# and make windows: zelvane-<version>-win64.zip, cross-built with mingw-w64.
JOBS ?= $(shell nproc)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
PACKAGE_BUILD ?= build-package
DIST ?= dist
WINDOWS_BUILD ?= build-win64
WINDOWS_TEST_BUILD ?= $(WINDOWS_BUILD)

.PHONY: run test test-sanitize setup build install package clean bench bench-figures fuzz windows test-windows

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The installed game lives in dist/, which no rebuild or clean touches, so a
# player's settings.json, progress.json and assets/ survive a rebuild.
install: build
	mkdir -p $(DIST)
	install -m 755 $(BUILD)/zelvane $(DIST)/zelvane

run: install
	./$(DIST)/zelvane

# The Debian packages, built from debian/ by dpkg-buildpackage in
# $(PACKAGE_BUILD) and checked with lintian; the game's package
# zelvane_<version>_<arch>.deb is copied here. Installs only the build
# dependencies of debian/control, none of the test tools.
package:
	JOBS=$(JOBS) bash scripts/package.sh $(PACKAGE_BUILD) .

# The Windows game, cross-built here: its libraries are built once from
# Debian's source packages into a cache outside the clone (see
# scripts/windows/build_deps.sh), then zelvane-<version>-win64.zip is written here.
windows:
	bash scripts/windows/setup.sh
	JOBS=$(JOBS) bash scripts/windows/package.sh $(WINDOWS_BUILD) $(CURDIR)

# The unit tests cross-built for Windows and run under Wine through ctest.
test-windows:
	bash scripts/windows/setup.sh
	JOBS=$(JOBS) bash scripts/windows/test.sh $(WINDOWS_TEST_BUILD)

test: build
	bash scripts/run_ctest.sh $(BUILD) -j $(JOBS) --timeout 600

test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZELVANE_SANITIZE=ON -DZELVANE_BENCH=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp bash scripts/run_ctest.sh $(SANITIZE_BUILD) -j $(JOBS) --timeout 900 -LE "slow|package"

# Fuzz targets, each for FUZZ_SECONDS (default 30) over its seed corpus.
fuzz: setup
	bash scripts/fuzz.sh

# Benchmarks print figures; see bench/.
bench: build
	bash scripts/bench.sh $(BUILD)

# The game's figures beside those of a minimal SDL2 program, with ratios.
bench-figures: setup
	bash scripts/bench_figures.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(PACKAGE_BUILD) build-fuzz $(WINDOWS_BUILD)
