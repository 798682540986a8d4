# make run     installs what is missing, builds, opens the window
# make test    the same set-up, then every test
# make bench   the same set-up, then the benchmarks
# make package the same set-up, then a Debian package in build/

BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build run test bench package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DQUILLFOG_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/quillfog

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/core_bench
	scripts/with-xvfb $(BUILD)/bench/window_bench

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
