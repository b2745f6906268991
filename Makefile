# make run   builds the emulator and starts it in run/, where the handset's files stay
# make test  builds everything with the sanitizers and runs every test
# make fuzz  fuzzes the virtual machine's class loader and interpreter for FUZZ_SECONDS
BUILD      ?= build
TEST_BUILD ?= build-test
# The working folder of `make run`: the handset's page files, SIM, settings file and logs
# live there, outside the build folders, so `make clean` leaves them alone.
RUN_DIR    ?= run
JOBS       ?= $(shell nproc)
ARGS       ?=

.PHONY: all deps build run test bench fuzz clean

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

# The fuzzer is built by clang in its own folder; its seeds are the class files the test
# build compiles, and the corpus it grows stays in $(FUZZ_BUILD)/corpus between runs.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_ARGS    ?=

fuzz: deps $(TEST_BUILD)/build.ninja
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cmake -S bench/vm_fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	  -DZ7K4_FUZZ_CLDC_JAR=$(CURDIR)/$(TEST_BUILD)/java/classes/cldc_classes.jar \
	  -DZ7K4_FUZZ_FIXTURES=$$(find $(CURDIR)/$(TEST_BUILD)/java/vm $(CURDIR)/$(TEST_BUILD)/tests/java \
	     -name '*.class' -not -path '*/jdk/*' -printf '%h\n' | sort -u | tr '\n' ':')
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/seeds && mkdir -p $(FUZZ_BUILD)/seeds $(FUZZ_BUILD)/corpus
	find $(TEST_BUILD)/java/vm $(TEST_BUILD)/tests/java -name '*.class' -not -path '*/jdk/*' -size -64k \
	  -exec sh -c 'for f; do cp "$$f" $(FUZZ_BUILD)/seeds/$$(echo "$$f" | md5sum | cut -c1-16).class; done' _ {} +
	cd $(FUZZ_BUILD) && ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ./vm_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
	    -dict=$(CURDIR)/bench/vm_fuzz/class_file.dict \
	    -close_fd_mask=1 -print_final_stats=1 \
	    $(FUZZ_ARGS) corpus seeds

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
