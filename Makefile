# On a fresh Debian 12 machine the two commands are run and test:
#   make run    installs what is missing, builds and starts the program
#   make test   the same, plus the test display, then runs every test
# The others:
#   make fuzz   fuzzes the settings reader (clang, sanitizers) for FUZZ_TIME s
#   make deb    builds the .deb package
#   make bench  runs the benchmarks on a test display
BUILD := build
JOBS := $(shell nproc)
FUZZ_BUILD := build-fuzz
FUZZ_TIME := 60
MINEFIELD := tests/data/json-minefield

.PHONY: run test build build-tests deps test-deps deb-deps deb fuzz-deps fuzz bench clean

# Running needs the program alone, not the tests and benchmarks.
run: deps
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j$(JOBS) --target velvane-linux
	./$(BUILD)/velvane-linux

test: test-deps build-tests
	tools/with-display ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j$(JOBS)

deps:
	tools/install-deps run

test-deps:
	tools/install-deps test

fuzz-deps:
	tools/install-deps fuzz

# Tests and benchmarks are configured when their packages are installed;
# build-tests asks for them.
build:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j$(JOBS)

build-tests:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j$(JOBS)

deb-deps:
	tools/install-deps deb

# build/velvane-linux_1.0.0+git<commits>.<hash>_amd64.deb from a git work
# tree, build/velvane-linux_1.0.0_amd64.deb from a tree without git
deb: deb-deps build
	cd $(BUILD) && cpack

bench: test-deps build-tests
	$(BUILD)/bench/exec_to_main_bench
	tools/with-display $(BUILD)/bench/startup_bench
	tools/with-display $(BUILD)/bench/page_scripts_bench
	tools/with-display $(BUILD)/bench/shortcut_bench
	tools/with-wayland-display $(BUILD)/bench/portal_shortcut_bench
	tools/with-display $(BUILD)/bench/recovery_bench
	tools/with-display $(BUILD)/bench/second_launch_bench
	tools/with-display $(BUILD)/bench/paste_drop_bench
	tools/with-display $(BUILD)/bench/long_session_bench

fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DVELVANE_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target config_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/tests/fuzz/config_fuzz -max_total_time=$(FUZZ_TIME) \
	  -dict=tests/fuzz/json.dict $(FUZZ_BUILD)/corpus tests/fuzz/corpus tests/fuzz/seeds \
	  $(wildcard $(MINEFIELD))

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
