# The two commands of the README: `make test` and `make run`.
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
RELEASE_DIR := build/release

.PHONY: setup test test-desktops build run format tidy bench

setup:
	@tools/setup

# Tests build with AddressSanitizer and UndefinedBehaviorSanitizer.
test: setup
	tools/check-layers
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVANEL_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	tools/run-tests $(ASAN_DIR)

# KDE Plasma's and Cinnamon's own desktops drawing what the program sets.
test-desktops: setup
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVANEL_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	tools/run-desktop-tests $(ASAN_DIR)

build: setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	tools/run-program $(RELEASE_DIR)/tovanel-desktop

bench: build
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target benchmarks

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

tidy:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	git ls-files 'src/*.cpp' | xargs clang-tidy -p $(ASAN_DIR) --quiet
