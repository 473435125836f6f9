# The two commands: `make run [REPO=path]` and `make test`. `make build` and `make bench` beside them.

REPO ?= $(CURDIR)
BUILD_DIR := build
TEST_BUILD_DIR := build/test
TSAN_BUILD_DIR := build/tsan
JOBS ?= $(shell nproc)
CMAKE_COMMON := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# Paths relative to the checkout, so that compiler-cache hits carry over between checkouts in other
# folders (CI builds each submission in a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps frontend build run install test fuzz-shapes bench clean

deps:
	@scripts/install-deps.sh

frontend: deps
	@cd frontend && npm run --silent build

# The shipped program: optimised, no test hooks.
build: frontend
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DPELMOR_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) --target pelmor -j $(JOBS)

run: build
	@$(BUILD_DIR)/pelmor "$(REPO)"

# The program, its desktop entry, icons, shell completions and attributions under PREFIX.
PREFIX ?= /usr/local
install: build
	@cmake --build $(BUILD_DIR) --target pelmor_install_data -j $(JOBS)
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Tests run against a build with sanitizers and the test hooks, in a tree of its own, and the
# concurrency tests again under ThreadSanitizer; run-tests.sh builds both and runs every suite. The
# bench is built in the test tree too, so a change that breaks it fails here rather than at `make bench`.
test: frontend
	@cmake -S . -B $(TEST_BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DPELMOR_SANITIZE=ON \
	  -DPELMOR_TEST_HOOKS=ON -DPELMOR_TESTS=ON -DPELMOR_BENCH=ON -DPELMOR_WERROR=ON >/dev/null
	@cmake -S . -B $(TSAN_BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DPELMOR_TSAN=ON \
	  -DPELMOR_TESTS=ON -DPELMOR_WERROR=ON >/dev/null
	@JOBS=$(JOBS) scripts/run-tests.sh $(TEST_BUILD_DIR) $(TSAN_BUILD_DIR)

# More generated repository shapes than `make test` runs, each read compared with git's own view:
# `make fuzz-shapes SEED=7 CASES=200`. A failure names the seed that replays it with CASES=1.
SEED ?= 20261219
CASES ?= 100
fuzz-shapes: frontend
	@cmake -S . -B $(TEST_BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DPELMOR_SANITIZE=ON \
	  -DPELMOR_TEST_HOOKS=ON -DPELMOR_TESTS=ON -DPELMOR_BENCH=ON -DPELMOR_WERROR=ON >/dev/null
	@cmake --build $(TEST_BUILD_DIR) --target git_inprocess_tests -j $(JOBS)
	@PELMOR_SHAPE_SEED=$(SEED) PELMOR_SHAPE_CASES=$(CASES) $(TEST_BUILD_DIR)/tests/git/inprocess/git_inprocess_tests \
	  --gtest_filter='Seeded/GeneratedShapes.*'

bench: build
	@cmake --build $(BUILD_DIR) --target pelmor_bench -j $(JOBS)
	@bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) frontend/dist
