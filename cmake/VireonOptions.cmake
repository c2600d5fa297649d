# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(VIREON_WERROR)
  add_compile_options(-Werror)
  # g++ 12 at -O3 reports overlapping copies inside std::string that cannot happen (its bug
  # 105651); the warning stays visible but does not fail optimised builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-error=restrict)
  endif()
endif()

if(VIREON_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VIREON_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VIREON_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown VIREON_SANITIZE '${VIREON_SANITIZE}'")
endif()

# Fuzzing: every target gets coverage feedback and ASan+UBSan; only the fuzz programs link libFuzzer.
if(VIREON_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VIREON_BUILD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  if(NOT VIREON_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VIREON_BUILD_FUZZ brings its own sanitizers; leave VIREON_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# A shared library with an unresolved symbol fails at its own link, not at the first program that uses it.
if(VIREON_SANITIZE STREQUAL "" AND NOT VIREON_BUILD_FUZZ)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:--no-undefined>)
endif()
