# Warnings are errors in our own targets only; third-party code (GoogleTest,
# Google Benchmark) keeps its own settings.
function(zr_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # Host callbacks return XSI::CStatus with C linkage, as the host's
      # calling convention asks; both sides are C++, so this is intended.
      target_compile_options(${target} PRIVATE -Wno-return-type-c-linkage)
    endif()
  endif()
endfunction()
