# Thin targets over CMake's presets (CMakePresets.json), each kind of build in a directory of
# its own: run in build/, test in build-test/, sanitizers in build-asan/, bench in
# build-bench/. Each target sets up the machine first with what it needs
# (scripts/install-deps run|test|bench|package).
JOBS ?= $(shell nproc)

.PHONY: all build run test bench package clean format

all: build

build:
	scripts/install-deps run
	cmake --preset run
	cmake --build --preset run -j $(JOBS)

run: build
	scripts/run-clock build/varnelo

# Every test twice: on the release build, and on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test. Warnings are errors here.
test:
	scripts/install-deps test
	cmake --preset test
	cmake --build --preset test -j $(JOBS)
	cmake --preset sanitizers
	cmake --build --preset sanitizers -j $(JOBS)
	ctest --preset test -j $(JOBS)
	ctest --preset sanitizers -j $(JOBS)

# Side-by-side figures; see docs/performance.md. BENCH_ARGS=--quick runs every part, shorter.
BENCH_ARGS ?= --runs 9 --idle 30
bench:
	scripts/install-deps bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	BUILD=build-bench scripts/bench $(BENCH_ARGS) --json build-bench/bench.json

# The Debian source and binary packages, built by dpkg-buildpackage from the working tree's
# sources into build/ and checked there by lintian.
package:
	scripts/install-deps package
	scripts/package build -j$(JOBS) --check-command=lintian --check-option=--pedantic \
	    --check-option=--fail-on=error,warning

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c')

clean:
	rm -rf build build-test build-asan build-bench
