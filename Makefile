# Front door for building, running and testing qelm-edit.
#
# Two build folders that never share cached settings: build-run/ holds the program alone,
# optimised, without tests (make run, make install, make package); build/ holds the program with
# its tests and the benchmark (make test, make bench). Every target first makes sure the Debian
# packages it needs are there (tools/packages.txt): as root it installs what is missing,
# otherwise it names the command to run.
BUILD     ?= build
RUN_BUILD ?= build-run
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# make install PREFIX=... DESTDIR=...: DESTDIR, when given, is put before every installed path.
PREFIX  ?= /usr/local
DESTDIR ?=
NEED    := tools/need-packages

.PHONY: all build program run test test-asan fuzz bench install package format format-check clean

all: build

# --- The program alone ---
$(RUN_BUILD)/CMakeCache.txt:
	@$(NEED) build
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DQELM_TESTS=OFF

program: $(RUN_BUILD)/CMakeCache.txt
	@$(NEED) build
	cmake --build $(RUN_BUILD) -j $(JOBS) --target qelm-edit

# Starts the editor in demo/, a working folder made from the sample bank on first use.
run: program
	@if [ ! -d demo ]; then mkdir -p demo && cp -R examples/. demo/; fi
	cd demo && ../$(RUN_BUILD)/qelm-edit

# Builds only what is installed, then installs it (stripped) below $(DESTDIR)$(PREFIX).
install: $(RUN_BUILD)/CMakeCache.txt
	@$(NEED) build
	cmake --build $(RUN_BUILD) -j $(JOBS) --target qelm-edit manpage completion
	DESTDIR="$(DESTDIR)" cmake --install $(RUN_BUILD) --prefix "$(PREFIX)"

# The Debian package $(RUN_BUILD)/qelm-edit_<version>_<arch>.deb.
package: $(RUN_BUILD)/CMakeCache.txt
	@$(NEED) build package
	cmake --build $(RUN_BUILD) -j $(JOBS)
	cd $(RUN_BUILD) && cpack -G DEB

# --- The program with its tests ---
$(BUILD)/CMakeCache.txt:
	@$(NEED) build test
	cmake -S . -B $(BUILD) -DQELM_TESTS=ON $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	@$(NEED) build test
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DQELM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Measures start-up, bytes per key, idle processor time, the lone Esc, memory and the file work
# at scale against their targets (bench/RESULTS.md). BENCH_FLAGS=--quick for a short run.
bench: build
	$(BUILD)/bench/qelm_bench $(BENCH_FLAGS)

# The fuzz targets (clang's libFuzzer, in their own build folder), each run for FUZZ_SECONDS from
# its seeds in tests/fuzz/corpus/<name>/. What a run adds to the corpus stays in the build folder;
# a finding is written there as crash-*, timeout-* or leak-* and stops the run.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 10
FUZZ_TARGETS ?= key_decoder topic_file journal parse_integer gift moodle_xml import
FUZZ_FLAGS   ?=

fuzz:
	@$(NEED) build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DQELM_TESTS=OFF -DQELM_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@set -e; for t in $(FUZZ_TARGETS); do \
	  echo "== $$t: $(FUZZ_SECONDS) s"; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings; \
	  $(FUZZ_BUILD)/tests/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- \
	    $(FUZZ_FLAGS) $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t 2>$(FUZZ_BUILD)/findings/$$t.log \
	    || { tail -n 60 $(FUZZ_BUILD)/findings/$$t.log; exit 1; }; \
	  grep -E '^Done' $(FUZZ_BUILD)/findings/$$t.log; \
	done

# The source as .clang-format lays it out: format-check names every file that differs (CI runs
# it), format rewrites them.
SOURCES_CMD := git ls-files '*.cpp' '*.h'

format-check:
	@$(NEED) lint
	@$(SOURCES_CMD) | xargs clang-format --dry-run --Werror

format:
	@$(NEED) lint
	@$(SOURCES_CMD) | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(RUN_BUILD) build-asan build-clang $(FUZZ_BUILD)
