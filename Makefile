# make run   builds the emulator and starts it in run/, where the handset's files stay
# make test  builds everything with the sanitizers and runs every test
BUILD      ?= build
TEST_BUILD ?= build-test
# The working folder of `make run`: the handset's page files, SIM, settings file and logs
# live there, outside the build folders, so `make clean` leaves them alone.
RUN_DIR    ?= run
JOBS       ?= $(shell nproc)
ARGS       ?=

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(TEST_BUILD)/build.ninja:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" -DZ7K4_SANITIZE=ON -DZ7K4_BENCH=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The emulator works in the folder that holds its language package: a fresh copy goes there.
run: build
	mkdir -p $(RUN_DIR)
	cp $(BUILD)/A_package.ppm $(RUN_DIR)/A_package.ppm
	cd $(RUN_DIR) && $(abspath $(BUILD))/z7k4emu $(ARGS)

SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
                UBSAN_OPTIONS=print_stacktrace=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp

test: deps $(TEST_BUILD)/build.ninja
	cmake --build $(TEST_BUILD) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/z7k4_bench

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
