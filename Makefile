# make run     installs what is missing, builds, opens the window
# make test    the same set-up, then every test: the format check, the tests of the normal build
#              and of a build with AddressSanitizer and UndefinedBehaviorSanitizer, and 15 s of
#              each fuzz target
# make bench   the same set-up, then the benchmarks
# make package the same set-up, then a Debian package in build/
# make fuzz    the fuzz targets, FUZZ_SECONDS (60) each: make fuzz FUZZ_SECONDS=300
# make format  lays the C++ files out as .clang-format says

BUILD ?= build
JOBS  ?= $(shell nproc)
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build asan-build fuzz-build run test fuzz format format-check bench package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DQUILLFOG_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan-build: deps
	@cmake -S . -B $(ASAN_BUILD) -DQUILLFOG_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DQUILLFOG_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DQUILLFOG_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DQUILLFOG_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

run: build
	$(BUILD)/app/quillfog

test: format-check build asan-build fuzz-build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	scripts/fuzz $(FUZZ_BUILD) 15

fuzz: fuzz-build
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

format: deps
	scripts/format

format-check: deps
	@scripts/format --check

bench: build
	$(BUILD)/bench/core_bench
	$(BUILD)/bench/serve_core_bench
	$(BUILD)/bench/page_command_bench
	scripts/with-xvfb $(BUILD)/bench/window_bench
	python3 bench/serve_bench.py $(BUILD)/app/quillfog-serve

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
