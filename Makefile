# Front door for building, running and testing qelm-edit.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# make install PREFIX=... DESTDIR=...: DESTDIR, when given, is put before every installed path.
PREFIX  ?= /usr/local
DESTDIR ?=

.PHONY: all build run test test-asan bench install package clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Starts the editor in demo/, a working folder made from the sample bank on first use.
run: build
	@if [ ! -d demo ]; then mkdir -p demo && cp -R examples/. demo/; fi
	cd demo && ../$(BUILD)/qelm-edit

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DQELM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Measures start-up, bytes per key, idle processor time, the lone Esc, memory and the file work
# at scale against their targets (bench/RESULTS.md). BENCH_FLAGS=--quick for a short run.
bench: build
	$(BUILD)/bench/qelm_bench $(BENCH_FLAGS)

# Builds only what is installed (no tests), then installs it below $(DESTDIR)$(PREFIX).
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target qelm-edit manpage
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package $(BUILD)/qelm-edit_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-asan
