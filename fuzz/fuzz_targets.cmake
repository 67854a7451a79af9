# What each fuzz target's entry point (LLVMFuzzerTestOneInput) is built from.
# Shared by the libFuzzer build (fuzz/CMakeLists.txt) and the replay programs
# of the normal tests (tests/CMakeLists.txt).
set(QB_FUZZ_TARGETS list extract repair remove deflate64 unrar sfx_payload)

function(qb_fuzz_entry exe name)
  set(dir ${PROJECT_SOURCE_DIR}/fuzz)
  target_sources(${exe} PRIVATE ${dir}/fuzz_${name}.cpp ${dir}/fuzz_support.cpp ${dir}/fuzz_support.h)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  if(name STREQUAL "unrar")
    target_link_libraries(${exe} PRIVATE unrar)
  elseif(name STREQUAL "sfx_payload")
    target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/sfx/payload.cpp)
    target_link_libraries(${exe} PRIVATE quillbark_engine)
  else()
    target_link_libraries(${exe} PRIVATE quillbark_engine)
  endif()
  qb_warnings(${exe})
endfunction()
