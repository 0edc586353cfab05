# vireo: the two commands a newcomer needs are `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build test run bench package-handheld package-handheld-arm64 clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD)/src/core/vireo ]; then \
		cmake --build $(BUILD) --target run-dir && cd $(BUILD)/run && ../src/core/vireo; \
	else \
		echo "vireo: the emulator program is not built yet (machine assembly has not landed)."; \
		exit 1; \
	fi

# The zip a handheld owner copies to the SD card, from a cross build in
# build-armel/ (or build-arm64/): build-ARCH/vireo-handheld-ARCH.zip.
package-handheld:
	JOBS=$(JOBS) ./scripts/cross-build.sh armel package-handheld
package-handheld-arm64:
	JOBS=$(JOBS) ./scripts/cross-build.sh arm64 package-handheld

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD)
