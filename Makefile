# The team's commands. Every target installs what is missing first.
#   make build   Release build: build/bin/skrib (and build/bin/skrib-emulator)
#   make test    sanitizer build (ASan + UBSan) and every test under ctest
#   make bench   benchmarks (Release)
#   make demo    the product end to end against the local emulator (Release)
#   make fuzz    every fuzz target for FUZZ_SECONDS seconds (default 60), in
#                a clang build of its own (build-fuzz)
#   make soak    the crash campaign with SOAK_KILLS kills (default 400) and
#                SOAK_SEED, in the sanitizer build

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := -G Ninja
FUZZ_SECONDS ?= 60
SOAK_KILLS ?= 400
SOAK_SEED ?= 13
ifeq ($(shell uname -s),Darwin)
FUZZ_CC ?= $(shell brew --prefix llvm 2>/dev/null)/bin/clang
FUZZ_CXX ?= $(shell brew --prefix llvm 2>/dev/null)/bin/clang++
else
FUZZ_CC ?= clang-16
FUZZ_CXX ?= clang++-16
endif

.PHONY: deps build test bench fuzz fuzz-build demo soak clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSKRIB_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

test: deps
	@scripts/install-deps.sh --fuzz --browser
	@cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSKRIB_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory fuzz-build
	@FUZZ_SECONDS=10 ctest --test-dir build-fuzz/fuzz -L fuzz --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@scripts/install-deps.sh --bench
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSKRIB_TESTS=OFF -DSKRIB_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; "$$b" --benchmark_counters_tabular=true || exit 1; done
	@echo "== bench/daemon_figures.py" && python3 bench/daemon_figures.py --bin build-bench/bin

fuzz: deps
	@scripts/install-deps.sh --fuzz --browser
	@$(MAKE) --no-print-directory fuzz-build
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir build-fuzz/fuzz -L fuzz --output-on-failure -j $(JOBS) \
	  --timeout $$(( $(FUZZ_SECONDS) + 600 ))

fuzz-build:
	@CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DSKRIB_FUZZ=ON -DSKRIB_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers

# Builds the two programs the walk-through runs; their build output is shown
# only when the build fails.
demo: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSKRIB_TESTS=OFF >/dev/null
	@echo "building skrib and skrib-emulator (Release) ..."
	@cmake --build build -j $(JOBS) --target skrib-emulator skrib >build/demo-build.log 2>&1 || \
	 { cat build/demo-build.log; echo "demo: the build failed (log: build/demo-build.log)" >&2; exit 1; }
	@scripts/demo.sh build

soak: deps
	@cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSKRIB_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS) --target crash_campaign_test
	@SKRIB_CRASH_KILLS=$(SOAK_KILLS) SKRIB_CRASH_SEED=$(SOAK_SEED) build-asan/bin/crash_campaign_test

clean:
	rm -rf build build-asan build-bench build-fuzz
