# Thin wrapper around CMake: `make run` builds the binary alone and runs the bundled example,
# `make test` builds and runs every test.
BUILD_DIR   ?= build/release
SAN_DIR     ?= build/sanitize
FUZZ_DIR    ?= build/fuzz
BENCH_DIR   ?= build/bench
FUZZ_SECONDS ?= 20
FUZZ_JOBS   ?= 2
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
# What building and running the binary needs; then what the tests, the fuzz targets, the
# benchmarks, the man page and the workflow need besides.
PACKAGES    := cmake g++ liblapack-dev
TEST_PACKAGES := googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev \
               python3-gemmi python3-biopython python3-numpy python3-pil help2man snakemake chromium pymol \
               slurm-wlm munge
EXAMPLE_OUT := out/example

PREFIX      ?= /usr/local

.PHONY: all run test install unit-tests sanitize-tests fuzz-build fuzz-smoke fuzz bench deps test-deps clean

all: $(BUILD_DIR)/ruvo

# Installs the Debian packages named when run as root; otherwise names the command.
define install_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || exit 1; \
	  else \
	    echo "Missing packages:$$missing"; \
	    echo "Run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_packages,$(PACKAGES))

test-deps: deps
	$(call install_packages,$(TEST_PACKAGES))

# The first configure builds no test, so it asks for neither GoogleTest nor help2man; a tree
# that the tests configured since keeps its tests, and `make run` still builds the binary alone.
$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF

$(BUILD_DIR)/ruvo: deps $(BUILD_DIR)/CMakeCache.txt FORCE
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ruvo

run: $(BUILD_DIR)/ruvo
	@# Clears only what this run writes: the README's other runs work in the same folder.
	@mkdir -p $(EXAMPLE_OUT) && rm -f $(EXAMPLE_OUT)/2nwl-acce.log $(EXAMPLE_OUT)/2nwl-reje.log $(EXAMPLE_OUT)/2nwl-*.pdb
	@cd $(EXAMPLE_OUT) && $(CURDIR)/$(BUILD_DIR)/ruvo -z $(CURDIR)/examples/2nwl_AB.zd.out \
	  -t $(CURDIR)/examples/2nwl_A.pdb -l $(CURDIR)/examples/2nwl_B.pdb -s 2nwl
	@accepted=$$(($$(wc -l < $(EXAMPLE_OUT)/2nwl-acce.log) - 1)); \
	 rejected=$$(($$(wc -l < $(EXAMPLE_OUT)/2nwl-reje.log) - 1)); \
	 echo "ruvo -z on examples/2nwl_AB.zd.out: $$accepted poses accepted, $$rejected rejected"; \
	 echo "  accepted log:  $(EXAMPLE_OUT)/2nwl-acce.log"; \
	 echo "  rejected log:  $(EXAMPLE_OUT)/2nwl-reje.log"; \
	 echo "  posed ligands: $(EXAMPLE_OUT)/2nwl-<pose>.pdb ($$(ls $(EXAMPLE_OUT) | grep -c '^2nwl-[0-9]*\.pdb$$') files)"

# The binary and its man page under PREFIX: bin/ruvo and share/man/man1/ruvo.1. help2man, which
# makes the page, is asked for here; the tree is configured again so that it is found.
install: $(BUILD_DIR)/ruvo
	$(call install_packages,help2man)
	cmake -S . -B $(BUILD_DIR)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ruvo man
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Every test on a Release build, the same suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a short while on its corpus.
test: unit-tests sanitize-tests fuzz-smoke

unit-tests: test-deps $(BUILD_DIR)/CMakeCache.txt
	cmake -S . -B $(BUILD_DIR) -DBUILD_TESTING=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@[ "$$(id -u)" = 0 ] || echo "note: workflow.slurm was skipped: it starts a Slurm cluster, which needs root"

$(SAN_DIR)/CMakeCache.txt: | test-deps
	cmake -S . -B $(SAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

sanitize-tests: test-deps $(SAN_DIR)/CMakeCache.txt
	cmake --build $(SAN_DIR) -j $(JOBS)
	cd $(SAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

$(FUZZ_DIR)/CMakeCache.txt: | test-deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DRUVO_BUILD_FUZZ=ON -DBUILD_TESTING=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

fuzz-build: test-deps $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz-smoke: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Longer fuzzing: make fuzz FUZZ_SECONDS=600
fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: test-deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	cd bench && ./run_benchmarks.sh $(CURDIR)/$(BENCH_DIR)

clean:
	rm -rf build out

FORCE:
