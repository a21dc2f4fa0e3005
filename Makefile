# fmtuner: `make run` builds the tuner and starts it on simulated cards in this terminal;
# `make test` builds and runs every test, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets for a few seconds each and the format check,
# shows each stage's line and what failed (the rest goes to build/make-test.log) and ends with
# one line per stage; `make bench` prints the benchmarks' figures;
# `make install` puts a Release build under PREFIX and `make uninstall` takes it away again,
# without building.

BUILD         ?= build
ASAN_BUILD    ?= build-asan
FUZZ_BUILD    ?= build-fuzz
BENCH_BUILD   ?= build-bench
RELEASE_BUILD ?= build-release
PREFIX        ?= /usr/local
JOBS          ?= $(shell nproc)
FUZZ_SECONDS  ?= 5
TEST_LOG      ?= $(BUILD)/make-test.log

MAKEFLAGS += --no-print-directory
SHELL := bash

# cmake --build showing only what the compiler and linker say (warnings, errors), not its
# progress lines: $(call compile,DIR[,ARGS]). COLOR=OFF keeps those lines plain (make tells the
# build that its output is a terminal, and they would come coloured past the filter).
compile = set -o pipefail; COLOR=OFF cmake --build $(1) -j $(JOBS) $(2) 2>&1 | \
  { grep -v -E '^\[ *[0-9]+%\] (Built target|Building|Linking|Generating)' || true; }

.PHONY: all build run test test-unit test-asan fuzz format-check bench release install \
        uninstall clean

all: build

# The Debug build with every test program.
build:
	@scripts/deps.sh build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug -DFMTUNER_TESTS=ON -DFMTUNER_WERROR=ON >/dev/null
	@$(call compile,$(BUILD))

# Only the simulated tuner; a build directory made here leaves the tests out until make build
# or make test asks for them.
run:
	@scripts/deps.sh run
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug -DFMTUNER_TESTS=OFF >/dev/null
	@$(call compile,$(BUILD),--target fmtuner-sim)
	@$(BUILD)/fmtuner-sim

# Every stage runs, whatever an earlier one gave. The terminal gets each stage's line as it
# ends, with the output of what failed (the failed tests, the fuzz target's report, the sources
# that differ; the stage's whole output when it failed before it ran), and at the end the line
# of every stage; the whole output of all of them goes to TEST_LOG.
test:
	@log="$(TEST_LOG)"; mkdir -p "$$(dirname "$$log")"; : >"$$log"; \
	summary=$$(mktemp); details=$$(mktemp); output=$$(mktemp); status=0; \
	echo "The whole output of make test goes to $$log."; \
	for stage in test-unit:unit test-asan:sanitizers fuzz:fuzz format-check:format; do \
	  name=$${stage#*:}; : >"$$details"; \
	  if SUMMARY=$$summary DETAILS=$$details $(MAKE) $${stage%%:*} >"$$output" 2>&1; then \
	    cat "$$output" >>"$$log"; \
	  else \
	    status=1; cat "$$output" >>"$$log"; \
	    if [ -s "$$details" ]; then cat "$$details"; else cat "$$output"; fi; \
	    grep -q "^$$name:" $$summary || echo "$$name: FAILED before it ran" >>$$summary; \
	  fi; \
	  grep "^$$name:" $$summary | tail -1; \
	done; \
	echo; echo "make test:"; sed 's/^/  /' $$summary; rm -f $$summary $$details $$output; \
	exit $$status

test-unit: build
	@scripts/run-tests.sh unit $(BUILD) $(JOBS)

test-asan:
	@scripts/deps.sh build
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFMTUNER_SANITIZE=ON -DFMTUNER_WERROR=ON >/dev/null
	@$(call compile,$(ASAN_BUILD))
	@ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  scripts/run-tests.sh sanitizers $(ASAN_BUILD) $(JOBS)

fuzz:
	@scripts/deps.sh test
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFMTUNER_FUZZ=ON >/dev/null
	@$(call compile,$(FUZZ_BUILD))
	@scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format-check:
	@scripts/deps.sh test
	@scripts/check-format.sh

bench:
	@scripts/deps.sh bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DFMTUNER_BENCH=ON -DFMTUNER_TESTS=OFF >/dev/null
	@$(call compile,$(BENCH_BUILD))
	@bench/run.sh $(BENCH_BUILD)

# The programs and the manual page as they are installed: -O2, no debug assertions, no tests.
release:
	@scripts/deps.sh install
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DFMTUNER_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@$(call compile,$(RELEASE_BUILD))

install: release
	@scripts/install.sh "$(RELEASE_BUILD)" "$(PREFIX)"

# Removes what the last make install from the release build put there, and the folders it made
# that are left empty; it builds nothing.
uninstall:
	@scripts/uninstall.sh "$(RELEASE_BUILD)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD)
