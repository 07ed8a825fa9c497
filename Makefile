# Thin targets over CMake. Both set up the machine first (scripts/install-deps).
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench package clean format

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-clock $(BUILD)/varnelo

# Every test twice: on the release build, and on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test.
test: build
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Side-by-side figures; BENCH_ARGS="--runs 7 --idle 60 --json build/bench.json" by default.
BENCH_ARGS ?= --runs 7 --idle 60 --json $(BUILD)/bench.json
bench: build
	scripts/bench $(BENCH_ARGS)

package: build
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
