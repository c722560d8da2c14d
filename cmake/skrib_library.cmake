# skrib_library(NAME <pkg> SOURCES ... DEPS ...)
# One static library per package: skrib_<pkg>. Headers are included as
# "<pkg>/<file>.h" from src/.
function(skrib_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(skrib_${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(skrib_${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(skrib_${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# skrib_test(NAME <name> SOURCES ... DEPS ...)
# A GoogleTest executable registered with ctest, one ctest entry per case.
function(skrib_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${ARG_NAME} PRIVATE
    SKRIB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SKRIB_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
