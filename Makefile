# Front door for building, running and testing qelm-edit.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test test-asan bench clean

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

bench: build
	@echo "no benchmark yet"

clean:
	rm -rf $(BUILD) build-asan
