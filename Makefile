# Quick start:  make run      (install, build, start Pelorin)
#               make test     (install, build, run every test)
#               make package  (the Debian packages, in build/)
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
# What scripts/install-deps.sh installs before building: build, run or test.
DEPS = build
# Set by make test: every compiler warning is an error, and the suite also
# builds and checks the Debian packages.
CHECK_FLAGS =

.PHONY: all deps build run test bench package clean

all: build

deps:
	bash scripts/install-deps.sh $(DEPS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CHECK_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: DEPS = run
run: build
	bash scripts/with-display.sh $(BUILD)/bin/Pelorin

# The test suite (the Debian packages' test included), then the same suite
# built with AddressSanitizer and UBSan (build-asan), then every fuzz target
# for FUZZ_SECONDS (build-fuzz); all three builds warning-free.
test: DEPS = test
test: CHECK_FLAGS = -DPELORIN_WERROR=ON -DPELORIN_PACKAGE_TEST=ON
test: build
	bash scripts/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	PELORIN_WERROR=ON JOBS=$(JOBS) bash scripts/sanitize.sh
	PELORIN_WERROR=ON JOBS=$(JOBS) bash scripts/fuzz.sh $(FUZZ_SECONDS)

# The Debian packages pelorin, pelorin-batch, librastrel1 and librastrel-dev
# (dist/debian, built by dpkg-buildpackage in a copy of the tree), in $(BUILD)/.
package:
	bash scripts/install-deps.sh package
	JOBS=$(JOBS) bash scripts/package.sh $(BUILD)

bench: DEPS = test
bench: build
	bash bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
