# Thin wrapper around CMake: `make run` runs the bundled example, `make test` every test.
BUILD_DIR   ?= build/release
BENCH_DIR   ?= build/bench
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES    := cmake g++ googletest libgtest-dev libbenchmark-dev liblapack-dev
EXAMPLE_OUT := out/example

.PHONY: all run test bench deps clean

all: $(BUILD_DIR)/ruvo

# Installs the Debian packages the build needs when run as root; otherwise names the command.
deps:
	@missing=""; for p in $(PACKAGES); do \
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

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

$(BUILD_DIR)/ruvo: deps $(BUILD_DIR)/CMakeCache.txt FORCE
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: $(BUILD_DIR)/ruvo
	@rm -rf $(EXAMPLE_OUT) && mkdir -p $(EXAMPLE_OUT)
	@cd $(EXAMPLE_OUT) && $(CURDIR)/$(BUILD_DIR)/ruvo -z $(CURDIR)/examples/2nwl_AB.zd.out \
	  -t $(CURDIR)/examples/2nwl_A.pdb -l $(CURDIR)/examples/2nwl_B.pdb -s 2nwl
	@accepted=$$(($$(wc -l < $(EXAMPLE_OUT)/2nwl-acce.log) - 1)); \
	 rejected=$$(($$(wc -l < $(EXAMPLE_OUT)/2nwl-reje.log) - 1)); \
	 echo "ruvo -z on examples/2nwl_AB.zd.out: $$accepted poses accepted, $$rejected rejected"; \
	 echo "  accepted log:  $(EXAMPLE_OUT)/2nwl-acce.log"; \
	 echo "  rejected log:  $(EXAMPLE_OUT)/2nwl-reje.log"; \
	 echo "  posed ligands: $(EXAMPLE_OUT)/2nwl-<pose>.pdb ($$(ls $(EXAMPLE_OUT) | grep -c '\.pdb$$') files)"

test: $(BUILD_DIR)/ruvo
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	cd bench && ./run_benchmarks.sh $(CURDIR)/$(BENCH_DIR)

clean:
	rm -rf build out

FORCE:
