# The fuzz harnesses, shared by the libFuzzer targets (fuzz/CMakeLists.txt,
# with -DPELORIN_FUZZ=ON) and by the crashers' replay in every build
# (tests/crashers/). Both include it: the library is made once, the list of
# targets in each including folder.
set(PELORIN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# FuzzedDataProvider.h comes with clang. Its folder holds clang's own
# stddef.h and friends, so a gcc build gets a copy of the one header.
find_file(PELORIN_FDP_HEADER fuzzer/FuzzedDataProvider.h
  PATHS ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}
        /usr/lib/llvm-19/lib/clang/19/include /usr/lib/llvm-18/lib/clang/18/include
        /usr/lib/llvm-17/lib/clang/17/include /usr/lib/llvm-16/lib/clang/16/include
        /usr/lib/llvm-15/lib/clang/15.0.6/include /usr/lib/llvm-14/lib/clang/14.0.6/include
  NO_DEFAULT_PATH)
if(NOT PELORIN_FDP_HEADER)
  message(FATAL_ERROR "fuzzer/FuzzedDataProvider.h not found: install clang")
endif()
set(PELORIN_FDP_INCLUDE ${CMAKE_BINARY_DIR}/fuzz-include)
file(COPY ${PELORIN_FDP_HEADER} DESTINATION ${PELORIN_FDP_INCLUDE}/fuzzer)

if(NOT TARGET PelorinFuzzImage)
  add_library(PelorinFuzzImage STATIC ${PELORIN_FUZZ_DIR}/FuzzImage.cpp)
  target_include_directories(PelorinFuzzImage PUBLIC ${PELORIN_FUZZ_DIR})
  target_link_libraries(PelorinFuzzImage PUBLIC PelorinConversionPath PelorinFaultKit)
endif()

# The targets: name (its source is NAME.cpp) and what it links.
set(PELORIN_FUZZ_TARGETS)
foreach(_format jpeg png gif tiff bmp tga webp avif jxl heif)
  list(APPEND PELORIN_FUZZ_TARGETS fuzz_load_${_format})
  set(PELORIN_FUZZ_LINK_fuzz_load_${_format} PelorinFuzzImage)
endforeach()
list(APPEND PELORIN_FUZZ_TARGETS fuzz_ini fuzz_naming)
set(PELORIN_FUZZ_LINK_fuzz_ini PelorinIni PelorinTestSupport)
set(PELORIN_FUZZ_LINK_fuzz_naming PelorinCore)
