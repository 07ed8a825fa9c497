# Thin targets over CMake. Each sets up the machine first with what it needs
# (scripts/install-deps run|test|bench).
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all build run test bench package clean format

all: build

build:
	scripts/install-deps run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-clock $(BUILD)/varnelo

# Every test twice: on the release build, and on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test. Warnings are errors here.
test:
	scripts/install-deps test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DVARNELO_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVARNELO_SANITIZE=ON \
	    -DVARNELO_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Side-by-side figures; see docs/performance.md. BENCH_ARGS=--quick runs every part, shorter.
BENCH_ARGS ?= --runs 9 --idle 30
bench:
	scripts/install-deps bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVARNELO_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	BUILD=$(BUILD) scripts/bench $(BENCH_ARGS) --json $(BUILD)/bench.json

package: build
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
