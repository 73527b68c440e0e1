# The targets behind a newcomer's `./setup demo` and `./setup test`, which
# install what is missing first; with make already there, `make demo` and
# `make test` do the same without installing anything.
#
# `make build`, `make test`, `make install` and `make package` install no
# package: they check what they need and name what is missing. `make deps`
# and `make test-deps` install packages (apt-get, as root or through sudo),
# and so does each target that needs more than `make test` (the packaging
# checks, the slow tests, clang, clang-format, the fuzzers, valgrind): it
# installs what it lacks first (tools/install-deps.sh names the groups).
BUILD ?= build
# The build that is installed and packaged: Release, no tests.
DIST_BUILD ?= build-dist
RELEASE_BUILD ?= build-release
CLANG_BUILD ?= build-clang
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Most tests wait (on a child, a terminal, a pause): four at once per
# processor keep the processors busy. The sanitizer build runs as many as
# it has processors, since each test costs several times more there.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_FLAGS ?=
DEPS = tools/install-deps.sh

.PHONY: all deps test-deps build demo test test-package test-slow build-release test-release \
	build-clang test-clang build-sanitize test-sanitize format format-check dist-build install \
	package clean fuzz bench valgrind test-fresh

all: build

# What building and `make package` need; test-deps adds what every test
# target uses (CI's set).
deps:
	@$(DEPS) build package
test-deps:
	@$(DEPS) ci

# The development build: the program and, when GoogleTest is there, the tests.
build:
	@$(DEPS) --check build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@tools/demo.sh $(BUILD)/mirzel

# The unit and binary tests: all but the packaging checks (CTest label
# "package"), which build and install the program once more, and the tests
# labelled "slow" (a browser, inputs of hundreds of megabytes).
test:
	@$(DEPS) --check build test
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DMIRZEL_TESTS=ON"
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) -LE 'package|slow'
test-slow:
	@$(DEPS) build test-slow
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DMIRZEL_TESTS=ON"
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L slow

# The packaging checks: make install and make package, the commands of the
# README and the manual pages, the systemd units and what a run of the
# service sees.
test-package:
	@$(DEPS) build test-package
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DMIRZEL_TESTS=ON"
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L package

# The suite of `make test` once more as CI builds it: g++ at -O3 with
# link-time optimisation (which also fails on a type defined two ways) and
# clang, warnings as errors; an optimizer that folds what a test looks for
# shows here. The packaging checks build their own programs and are not run again.
# build-release, build-clang and build-sanitize only build (CI builds them
# side by side, then runs the suites one after the other).
build-release:
	@$(DEPS) --check build test
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DMIRZEL_WERROR=ON -DMIRZEL_TESTS=ON \
	  -DMIRZEL_LTO=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
test-release: build-release
	ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(TEST_JOBS) -LE 'package|slow'
build-clang:
	@$(DEPS) --check build test
	@$(DEPS) clang
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMIRZEL_WERROR=ON -DMIRZEL_TESTS=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS)
test-clang: build-clang
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(TEST_JOBS) -LE 'package|slow'

build-sanitize:
	@$(DEPS) --check build test
	cmake -S . -B $(ASAN_BUILD) -DMIRZEL_SANITIZE=ON -DMIRZEL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DMIRZEL_TESTS=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE 'package|slow'

FORMAT_FILES = $(shell git ls-files '*.cc' '*.h' 2>/dev/null)

format:
	@$(DEPS) format
	clang-format -i $(FORMAT_FILES)

format-check:
	@$(DEPS) format
	clang-format --dry-run --Werror $(FORMAT_FILES)

# Installed and packaged from a Release build of its own, without the tests:
# nothing a test needs is built or asked for.
dist-build:
	cmake -S . -B $(DIST_BUILD) -DCMAKE_BUILD_TYPE=Release -DMIRZEL_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(DIST_BUILD) -j $(JOBS)

install:
	@$(DEPS) --check build
	@$(MAKE) --no-print-directory dist-build
	DESTDIR=$(DESTDIR) cmake --install $(DIST_BUILD) --prefix $(PREFIX)
package:
	@$(DEPS) --check build package
	@$(MAKE) --no-print-directory dist-build
	cd $(DIST_BUILD) && cpack -G DEB

# ./setup demo and ./setup test on a new Debian 12 root, as a user with sudo
# and as root, and ./setup test once more in a chroot whose / is no mount
# point (slow: it downloads what make test uses and builds three times). Run
# as root here; skipped, with the reason, where it cannot run: not root, or
# no mirror.
test-fresh:
	@tools/test-fresh.sh || [ $$? -eq 77 ]

# Each fuzz target for FUZZ_SECONDS (default 60) with clang's libFuzzer.
FUZZ_SECONDS ?= 60
FUZZ_SEED ?= 0
fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_SEED=$(FUZZ_SEED) fuzz/run.sh

# The benchmark table of bench/README.md.
bench:
	@bench/run.sh

# One full demo run under valgrind's memcheck; fails on any error or leak.
valgrind: build
	@tools/valgrind-demo.sh $(BUILD)/mirzel

clean:
	rm -rf $(BUILD) $(DIST_BUILD) $(RELEASE_BUILD) $(CLANG_BUILD) $(ASAN_BUILD)
