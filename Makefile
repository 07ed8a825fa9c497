# Thin targets over CMake. Both set up the machine first (scripts/install-deps).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test package clean format

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-clock $(BUILD)/varnelo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

package: build
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
