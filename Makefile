# Quick start:  make run   (install, build, start Pelorin)
#               make test  (install, build, run every test)
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/with-display.sh $(BUILD)/bin/Pelorin

test: build
	bash scripts/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	bash bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
