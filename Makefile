# Quick start:  make run   (install, build, start Pelorin)
#               make test  (install, build, run every test)
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test bench package clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/with-display.sh $(BUILD)/bin/Pelorin

# The test suite, then the same suite built with AddressSanitizer and UBSan
# (build-asan), then every fuzz target for FUZZ_SECONDS (build-fuzz).
test: build
	bash scripts/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	JOBS=$(JOBS) bash scripts/sanitize.sh
	JOBS=$(JOBS) bash scripts/fuzz.sh $(FUZZ_SECONDS)

# A Debian package of the whole install (CPack), in $(BUILD)/.
package: build
	cmake --build $(BUILD) --target package

bench: build
	bash bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
