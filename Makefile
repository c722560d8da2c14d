# The team's commands. Every target installs what is missing first.
#   make build   Release build: build/bin/skrib (and build/bin/skrib-emulator)
#   make test    sanitizer build (ASan + UBSan) and every test under ctest
#   make bench   benchmarks (Release)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := -G Ninja

.PHONY: deps build test bench clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSKRIB_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

test: deps
	@cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSKRIB_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@scripts/install-deps.sh --bench
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSKRIB_TESTS=OFF -DSKRIB_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; "$$b" --benchmark_counters_tabular=true || exit 1; done

clean:
	rm -rf build build-asan build-bench build-fuzz
