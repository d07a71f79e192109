# SPDX-License-Identifier: MIT
# The warnings every target of a project is compiled with: the product, its
# tests, the fuzzers and the benchmark's floor program. ZORELIK_WERROR makes
# them errors; scripts/test turns it on, so CI fails on a new warning.
option(ZORELIK_WERROR "Treat compiler warnings as errors" OFF)

# C++ only: the one C file is generated (widget/, layer-shell builds).
set(warnings
    -Wall -Wextra -Wpedantic
    -Wshadow
    -Wmissing-declarations
    -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-qual -Wold-style-cast
    # Narrowing of values; int and qsizetype mix with unsigned sizes all
    # through Qt and the standard library, so signedness is left out.
    -Wconversion -Wno-sign-conversion
    -Wformat=2 -Wundef -Wzero-as-null-pointer-constant
)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND warnings -Wduplicated-cond -Wlogical-op)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang's name for a function defined without a declaration before it.
    list(APPEND warnings -Wmissing-prototypes)
endif()
if(ZORELIK_WERROR)
    list(APPEND warnings -Werror)
endif()
foreach(warning ${warnings})
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${warning}>)
endforeach()
