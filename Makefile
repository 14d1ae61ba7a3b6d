# The two commands of the README: `make test` and `make run`.
# Every step runs through tools/phase, which prints its duration.
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
RELEASE_DIR := build/release
PHASE := tools/phase

.PHONY: setup setup-test setup-desktops test-build test test-under-load test-desktops build run package bench fuzz format tidy

# The program's part of the set-up; `make test` adds the tests' part.
setup:
	@$(PHASE) set-up tools/setup build

setup-test:
	@$(PHASE) set-up tools/setup test

# `make test-desktops` alone installs the slow desktops (KDE Plasma, Cinnamon).
setup-desktops:
	@$(PHASE) set-up tools/setup desktops

# Tests build with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# package is made from that tree too and checked (tools/run-tests).
test-build: setup-test
	@$(PHASE) layers tools/check-layers
	@$(PHASE) configure cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTOVANEL_SANITIZE=ON -DTOVANEL_TESTS=ON
	@$(PHASE) build cmake --build $(ASAN_DIR) -j $(JOBS)
	@$(PHASE) package cmake --build $(ASAN_DIR) --target package

test: test-build
	@JOBS=$(JOBS) tools/run-tests $(ASAN_DIR)

# The same suites while CPU hogs keep every core busy: no test may depend on
# the machine being quiet.
test-under-load: test-build
	@JOBS=$(JOBS) tools/run-tests --under-load $(ASAN_DIR)

# KDE Plasma's and Cinnamon's own desktops drawing what the program sets.
test-desktops: setup-desktops
	@$(PHASE) configure cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTOVANEL_SANITIZE=ON -DTOVANEL_TESTS=ON
	@$(PHASE) build cmake --build $(ASAN_DIR) -j $(JOBS) --target all tovanel_slow_desktop_tests
	@$(PHASE) "desktop tests" tools/run-desktop-tests $(ASAN_DIR)

# The release tree holds the program alone: no test target is configured there.
build: setup
	@$(PHASE) configure cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTOVANEL_TESTS=OFF
	@$(PHASE) build cmake --build $(RELEASE_DIR) -j $(JOBS)

# Every fuzz target of tests/fuzz for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 600
fuzz: setup-test
	tools/run-fuzz $(FUZZ_SECONDS)

run: build
	tools/run-program $(RELEASE_DIR)/tovanel-desktop

# build/release/package/tovanel-desktop_<version>_amd64.deb
package: build
	@$(PHASE) package cmake --build $(RELEASE_DIR) --target package

# Some benchmarks drive the test doubles: the release tree then configures them
# too, outside of `all`.
bench: setup-test build
	cmake -S . -B $(RELEASE_DIR) -DTOVANEL_BENCHMARKS=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target benchmarks

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

tidy:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	git ls-files 'src/*.cpp' | xargs clang-tidy -p $(ASAN_DIR) --quiet
