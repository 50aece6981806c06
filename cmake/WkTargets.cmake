# Shared settings for every target of the project.

set(WK_SANITIZER_FLAGS "")
if(WK_SANITIZE)
  set(WK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(WK_TSAN)
  set(WK_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(WK_FUZZ)
  # Every library is instrumented for coverage so that the fuzzers are guided.
  set(WK_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
endif()
if(WK_SANITIZER_FLAGS)
  add_compile_options(${WK_SANITIZER_FLAGS})
  add_link_options(${WK_SANITIZER_FLAGS})
  # Sanitised builds are for finding faults, not for speed: -O1 (what the
  # sanitizers advise) and line tables only compile in about half the time
  # of -O2 -g, and the reports still name every file and line.
  if(WK_SANITIZE OR WK_TSAN)
    add_compile_options(-O1 -g1)
  endif()
endif()

# Warnings are set per target so that generated and third-party code is not affected.
function(wk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(WK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC's flow analysis reports uninitialised members inside libstdc++
    # (std::regex, std::function) once sanitizers and -O2 inline them; those
    # stay warnings so that only the project's own faults stop the build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()

# One GoogleTest executable per test folder: every test_*.cpp of the folder.
# Usage: wk_gtest(NAME name LIBS lib... [LABELS label...] [SOURCES extra...])
function(wk_gtest)
  cmake_parse_arguments(T "" "NAME" "LIBS;LABELS;SOURCES" ${ARGN})
  file(GLOB T_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  if(NOT T_FILES AND NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_FILES} ${T_SOURCES})
  wk_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  include(GoogleTest)
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # The labels go on the test folder, which gives them to every test in it.
  # (Passed through gtest_discover_tests, a list of labels loses all but its
  # first: the second would be read as a property name.)
  set_property(DIRECTORY APPEND PROPERTY LABELS ${T_LABELS})
endfunction()
