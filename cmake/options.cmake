# One place for the options of every target of ours.

# Warnings are errors when asked, and wherever CI=true is in the environment (CI services set it).
option(FMTUNER_WERROR "Treat compiler warnings as errors" OFF)
if("$ENV{CI}" STREQUAL "true")
  set(FMTUNER_WERROR ON)
endif()

function(fm_target_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic
    -Wmissing-declarations -Wnull-dereference -Wcast-align -Wdeprecated -Wunused -Wold-style-cast
    $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast>)
  if(FMTUNER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
  if(FMTUNER_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A layer library made of every .cpp in its folder (main.cpp files excepted).
function(fm_layer_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  fm_target_options(${name})
endfunction()
