# Shared build settings and the one-line helpers for tests, benchmarks and fuzz targets.

add_library(ormo_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(ormo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                 -Woverloaded-virtual -Wcast-align -Wnull-dereference)
  if(ORMO_WERROR)
    target_compile_options(ormo_warnings INTERFACE -Werror)
  endif()
endif()

if(ORMO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORMO_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  set(ORMO_SANITIZE ON)
  # Coverage feedback must come from the readers, builders and host the targets link, not only from the
  # target's own file; the sanitizer runtimes give the callbacks to programs linked without libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ORMO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ormo_add_test(name source...): one GoogleTest executable registered with CTest.
function(ormo_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ormo_test_support ormo_core kavri_host GTest::gtest GTest::gmock
                                        GTest::gtest_main ormo_warnings)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # Peak-memory checks mean nothing under an emulator.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    target_compile_definitions(${name} PRIVATE ORMO_UNDER_EMULATOR)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# ormo_add_bench(name source...): one Google Benchmark executable.
function(ormo_add_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ormo_test_support ormo_core kavri_host benchmark::benchmark
                                        ormo_warnings)
endfunction()

# ormo_add_fuzz(name source): a libFuzzer binary in the fuzz build (ORMO_FUZZ), and always a replay program
# registered with CTest that runs every seed of fuzz/seeds/<name>/ once.
function(ormo_add_fuzz name source)
  add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ormo_core kavri_host ormo_warnings)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/seeds/${name})
  if(ORMO_FUZZ)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ormo_core kavri_host ormo_warnings)
  endif()
endfunction()
