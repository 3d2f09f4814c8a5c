# Shared settings for our own targets: warnings as errors, sanitizers in the test build.
set(KX_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports -Wrestrict falsely on std::string concatenation at -O2 and above.
  list(APPEND KX_WARNINGS -Wno-restrict)
endif()

set(KX_SANITIZER_FLAGS)
if(KX_SANITIZE)
  set(KX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
if(KX_FUZZ)
  # Libraries under fuzz carry coverage instrumentation; the fuzz targets add the fuzzer main.
  set(KX_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                         -fno-omit-frame-pointer)
endif()

function(kx_apply_flags target)
  target_compile_options(${target} PRIVATE ${KX_WARNINGS} ${KX_SANITIZER_FLAGS})
  if(KX_SANITIZER_FLAGS)
    target_link_options(${target} PUBLIC ${KX_SANITIZER_FLAGS})
  endif()
endfunction()

# kx_library(<name> SOURCES ... DEPS ... [PRIVATE_DEPS ...])
# One folder, one library; its public include directory is its own include/ folder only.
function(kx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  kx_apply_flags(${name})
endfunction()

# kx_test(<name> SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
function(kx_test name)
  if(NOT KX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  kx_apply_flags(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# kx_folder_library(<name> DEPS ... [PRIVATE_DEPS ...]): the library of the current folder, from its
# src/*.cpp; its src/*_test.cpp form one test executable <name>_tests.
function(kx_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(NOT sources)
    # A folder whose sources are not written yet still configures.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  kx_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  if(tests)
    kx_test(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
