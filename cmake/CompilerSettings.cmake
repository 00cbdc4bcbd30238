# Compiler settings that keep the audio honest.
#  - No -Ofast / -ffast-math anywhere: they remove NaN checks and reorder float arithmetic.
#  - No fused multiply-add contraction: the engine's float arithmetic is fixed operation by
#    operation, and a contracted a*b+c rounds differently.
#  - Warnings on for our own code only (the framework's modules compile with their own settings);
#    LOWKRAFT_WERROR turns them into errors, as CI does.
add_compile_options(-ffp-contract=off)

option(LOWKRAFT_WERROR "Treat warnings in our own code as errors" OFF)

set(LOWKRAFT_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wformat=2)
if(LOWKRAFT_WERROR)
    list(APPEND LOWKRAFT_WARNING_FLAGS -Werror)
endif()

# Our code's flags, set per source file so that the JUCE module sources in the same targets
# are not affected.
function(lowkraft_our_code_flags)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${LOWKRAFT_WARNING_FLAGS})
endfunction()

set(LOWKRAFT_SANITIZE "" CACHE STRING "Sanitizer build: address (ASan + UBSan), thread (TSan) or empty")
if(LOWKRAFT_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(LOWKRAFT_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Fuzzing build (scripts/fuzz, clang only): coverage instrumentation for libFuzzer plus ASan and
# UBSan on every object, so that the framework's code paths count too.
option(LOWKRAFT_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(LOWKRAFT_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
