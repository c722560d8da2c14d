# Compile options of the fuzz tree, included by the top-level CMakeLists.txt
# before the packages so that every library is instrumented the same way as
# the fuzz targets: coverage for libFuzzer (fuzzer-no-link: the fuzzer's own
# main is linked only into the fuzz executables), AddressSanitizer and
# UndefinedBehaviorSanitizer, with undefined behaviour fatal so that libFuzzer
# sees it as a crash.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "SKRIB_FUZZ needs clang (configure with CXX=clang++-16)")
endif()

# clang 16 announces __cpp_concepts as 201907L, and libstdc++ 12 declares
# std::expected only when it sees 202002L (the value for P2493, which clang 16
# implements in all but the macro). Raising the macro makes <expected>
# visible; the code it guards compiles and runs under clang 16.
add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -O1)
add_link_options(-fsanitize=address,undefined)
