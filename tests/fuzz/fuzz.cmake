# fuzz_records: the record-file reader fed with arbitrary bytes. Built with
# clang it is a libFuzzer target (with AddressSanitizer and
# UndefinedBehaviorSanitizer); otherwise driver.cpp gives it a main() that
# runs the corpus and pseudo-random inputs from a fixed seed. Either way CTest
# runs it briefly. It links the core; with clang it compiles the record code
# into itself as well, so that libFuzzer sees that code's coverage. A longer
# fuzzing run by hand:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz
#   cmake --build build-fuzz --target fuzz_records
#   mkdir -p /tmp/found && build-fuzz/tests/fuzz_records -max_total_time=600 -jobs=4 \
#       -dict=tests/fuzz/records.dict /tmp/found tests/fuzz/corpus
set(HM_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
add_executable(fuzz_records ${HM_FUZZ_DIR}/fuzz_records.cpp)
target_link_libraries(fuzz_records PRIVATE hm_core)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The record code's own object comes first, so the linker takes no copy of
  # it from the core.
  target_sources(fuzz_records PRIVATE ${CMAKE_SOURCE_DIR}/main/records.cpp)
  target_compile_options(fuzz_records PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_records PRIVATE -fsanitize=fuzzer,address,undefined)
  add_test(NAME fuzz_records
           COMMAND ${HM_FUZZ_DIR}/run-libfuzzer.sh $<TARGET_FILE:fuzz_records> ${HM_FUZZ_DIR}/corpus 5000)
  hm_add_by_hand_test(fuzz_records -seed=1 -runs=50)
else()
  target_sources(fuzz_records PRIVATE ${HM_FUZZ_DIR}/driver.cpp)
  add_test(NAME fuzz_records COMMAND fuzz_records --count 2000 ${HM_FUZZ_DIR}/corpus)
  hm_add_by_hand_test(fuzz_records --count 50 ${HM_FUZZ_DIR}/corpus)
endif()
set_tests_properties(fuzz_records PROPERTIES TIMEOUT ${HM_TEST_TIMEOUT})
