# vireo: the two commands a newcomer needs are `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps configure build test run install bench web package-handheld package-handheld-arm64 clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The program keeps what the user makes in the user's own folders
# (~/.config/vireo, ~/.local/share/vireo), so `make clean` never touches it.
run: build
	$(BUILD)/src/core/vireo

# DESTDIR (from the environment or the command line) stages the install for packagers.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The browser page in build-web/site: libvireo compiled to WebAssembly with
# emscripten, the free ROMs and demos taken from the native build.
web: build
	JOBS=$(JOBS) ./scripts/web-build.sh build-web $(BUILD)/run

# The zip a handheld owner copies to the SD card, from a cross build in
# build-armel/ (or build-arm64/): build-ARCH/vireo-handheld-ARCH.zip.
package-handheld:
	JOBS=$(JOBS) ./scripts/cross-build.sh armel package-handheld
package-handheld-arm64:
	JOBS=$(JOBS) ./scripts/cross-build.sh arm64 package-handheld

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD) build-web
