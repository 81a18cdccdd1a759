# The two commands for a fresh Debian 12 machine:
#   make run   installs what is missing, builds and starts the program
#   make test  the same, plus the test display, then runs every test
BUILD := build
JOBS := $(shell nproc)

.PHONY: run test build deps test-deps bench clean

run: deps build
	./$(BUILD)/velvane-linux

test: test-deps build
	tools/with-display ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

deps:
	tools/install-deps run

test-deps:
	tools/install-deps test

build:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j$(JOBS)

bench: test-deps build
	tools/with-display $(BUILD)/bench/startup_bench
	tools/with-display $(BUILD)/bench/page_scripts_bench

clean:
	rm -rf $(BUILD)
