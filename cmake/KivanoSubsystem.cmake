# The warnings every target of ours compiles with, and nowhere else. -Wpedantic changes what the
# compiler predefines, so the precompiled header (kivano_boost) is made with the same set as the
# targets that reuse it. KIVANO_WERROR makes each warning fail the build, as the presets do.
set(KIVANO_WARNINGS -Wall -Wextra -Wpedantic)
# GCC 12 takes the inlined operator new and delete of an Asio coroutine frame for a mismatched
# pair (it sees aligned_alloc on one side only) in whichever coroutine it happens to inline them:
# a false positive of that compiler, fixed in 13.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KIVANO_WARNINGS -Wno-mismatched-new-delete)
endif()
if(KIVANO_WERROR)
  list(APPEND KIVANO_WARNINGS -Werror)
endif()
function(kivano_warnings target)
  target_compile_options(${target} PRIVATE ${KIVANO_WARNINGS})
endfunction()

# The precompiled Asio/Beast/JSON header of kivano_boost, unless KIVANO_PCH is off: without it
# each file must include what it uses (the header would hide a missing include).
function(kivano_reuse_pch target)
  if(KIVANO_PCH)
    target_precompile_headers(${target} REUSE_FROM kivano_boost)
  endif()
endfunction()

# One static library per subsystem folder. The library exposes its own folder, and only that, to
# itself and to the libraries that link it, under the folder's name ("tv/link.h"): each library
# gets an include root of its own in the build tree holding one link to its folder. A library
# that includes a header of a subsystem it does not link fails to build.
#
#   kivano_subsystem(<name> SOURCES ... [USES <subsystems>...] [LIBRARIES <targets>...]
#                    [FOLDER <dir>] [INCLUDE_AS <folder name>] [NO_PCH])
#
# USES names our own subsystems (target kivano_<name>), LIBRARIES anything else. FOLDER defaults
# to the current source folder, INCLUDE_AS to <name>.
function(kivano_subsystem name)
  cmake_parse_arguments(ARG "NO_PCH" "FOLDER;INCLUDE_AS" "SOURCES;USES;LIBRARIES" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if(NOT ARG_INCLUDE_AS)
    set(ARG_INCLUDE_AS ${name})
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND "${ARG_FOLDER}/" REGEX "^[^/$]")
  add_library(kivano_${name} STATIC ${ARG_SOURCES})
  set(root "${CMAKE_BINARY_DIR}/include-roots/${name}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${ARG_FOLDER}" "${root}/${ARG_INCLUDE_AS}" SYMBOLIC)
  target_include_directories(kivano_${name} PUBLIC "${root}")
  list(TRANSFORM ARG_USES PREPEND kivano_)
  target_link_libraries(kivano_${name} PUBLIC ${ARG_USES} ${ARG_LIBRARIES})
  kivano_warnings(kivano_${name})
  if(NOT ARG_NO_PCH)
    kivano_reuse_pch(kivano_${name})
  endif()
endfunction()

# Executables (tests, benchmarks, fuzz targets) compile with the libraries' warnings and reuse
# their precompiled Asio/Beast/JSON header: most of them include it, and it is what makes a file
# slow to compile. Test code names only the fields that matter in its designated initializers.
function(kivano_use_shared_pch target)
  target_link_libraries(${target} PRIVATE kivano_boost)
  kivano_warnings(${target})
  target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
  kivano_reuse_pch(${target})
endfunction()
