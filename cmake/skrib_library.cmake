# skrib_library(NAME <pkg> SOURCES ... DEPS ...)
# One static library per package: skrib_<pkg>. Headers are included as
# "<pkg>/<file>.h" from src/.
function(skrib_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A package whose sources have not landed yet.
    add_library(skrib_${ARG_NAME} INTERFACE)
    target_include_directories(skrib_${ARG_NAME} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(skrib_${ARG_NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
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

# skrib_glob_sources(<var>): every *.cc of the current folder, leaving out the
# files of other platforms (*_linux.cc, *_darwin.cc, and the tests
# *_linux_test.cc, *_darwin_test.cc).
function(skrib_glob_sources var)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(APPLE)
    list(FILTER sources EXCLUDE REGEX "_linux(_test)?\\.cc$")
  else()
    list(FILTER sources EXCLUDE REGEX "_darwin(_test)?\\.cc$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# skrib_package_tests(DEPS ...): one test executable for the *_test.cc files
# of the current test folder, named <folder>_test.
function(skrib_package_tests)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  skrib_glob_sources(sources)
  list(FILTER sources INCLUDE REGEX "_test\\.cc$")
  if(NOT sources)
    return()
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  skrib_test(NAME ${folder}_test SOURCES ${sources} DEPS ${ARG_DEPS} LABELS ${ARG_LABELS})
endfunction()
