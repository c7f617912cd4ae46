# The Firebird engines the stores run besides the machine's 3.0 package: 2.5,
# 4.0 and 5.0. Each is found at the folder FIREBIRD_25_HOME, FIREBIRD_40_HOME
# or FIREBIRD_50_HOME names (environment or cache variable), else in the cache
# folder, else unpacked there once from the workplace's archives. An engine
# that is nowhere is left out and named, and the 3.0 tests still run.

set(ATUALIZA_ENGINE_CACHE "/var/cache/atualiza-engines" CACHE PATH
    "Where the test engines are unpacked, outside the clone so that a new build tree finds them")
set(default_archives "${CMAKE_SOURCE_DIR}/../shared/engines")
if(DEFINED ENV{ATUALIZA_ENGINE_ARCHIVES})
  set(default_archives "$ENV{ATUALIZA_ENGINE_ARCHIVES}")
endif()
set(ATUALIZA_ENGINE_ARCHIVES "${default_archives}" CACHE PATH "Where the archives of the test engines are")

# A cache this user may not write (a build as another user) gives way to one
# in the build tree.
execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${ATUALIZA_ENGINE_CACHE}" OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} -E touch "${ATUALIZA_ENGINE_CACHE}/.writable"
                RESULT_VARIABLE not_writable OUTPUT_QUIET ERROR_QUIET)
set(engine_cache "${ATUALIZA_ENGINE_CACHE}")
if(not_writable)
  set(engine_cache "${CMAKE_BINARY_DIR}/engines")
endif()

# Sets FIREBIRD_<version>_HOME to the engine's folder, or to empty.
function(atualiza_find_engine version)
  set(var FIREBIRD_${version}_HOME)
  if(${var} AND EXISTS "${${var}}/bin")
    return()
  endif()
  if(DEFINED ENV{${var}} AND EXISTS "$ENV{${var}}/bin")
    set(${var} "$ENV{${var}}" CACHE PATH "Firebird ${version} for the tests" FORCE)
    return()
  endif()
  string(SUBSTRING ${version} 0 1 major)
  string(SUBSTRING ${version} 1 1 minor)
  file(GLOB archives "${ATUALIZA_ENGINE_ARCHIVES}/firebird-${major}.${minor}.*-debian12-amd64.tar.xz")
  file(GLOB unpacked LIST_DIRECTORIES true "${engine_cache}/firebird-${major}.${minor}.*")
  set(home "")
  if(archives)
    list(GET archives 0 archive)
    get_filename_component(name "${archive}" NAME)
    string(REPLACE "-debian12-amd64.tar.xz" "" name "${name}")
    set(home "${engine_cache}/${name}")
    if(NOT EXISTS "${home}/bin")
      # Unpacked beside and then moved: a configure stopped halfway leaves no
      # half engine behind for the next one to take.
      set(staging "${engine_cache}/.unpacking-${name}")
      file(REMOVE_RECURSE "${staging}")
      file(MAKE_DIRECTORY "${staging}")
      message(STATUS "Unpacking ${archive} into ${engine_cache}")
      file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${staging}")
      file(RENAME "${staging}/${name}" "${home}")
      file(REMOVE_RECURSE "${staging}")
    endif()
  elseif(unpacked)
    list(GET unpacked 0 home)
  endif()
  if(home AND NOT EXISTS "${home}/bin")
    set(home "")
  endif()
  set(${var} "${home}" CACHE PATH "Firebird ${version} for the tests" FORCE)
endfunction()

foreach(version 25 40 50)
  atualiza_find_engine(${version})
endforeach()
