# Packs every example deck folder under SRC into OUT/<folder name>.pptx.
# Usage: cmake -DSRC=examples/decks -DOUT=build/examples -P scripts/make_examples.cmake
#
# A deck folder holds the package's parts laid out exactly as their ZIP entries. Files are listed one by
# one, never as folders, so the archive has no directory entries (which are not parts), and
# [Content_Types].xml goes first, as Office writes it. A fixed timestamp keeps the decks byte-stable
# from one run to the next.
cmake_minimum_required(VERSION 3.25)

foreach(var SRC OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_examples: pass -D${var}=<folder>")
  endif()
endforeach()
get_filename_component(src "${SRC}" ABSOLUTE)
get_filename_component(out "${OUT}" ABSOLUTE)
if(NOT IS_DIRECTORY "${src}")
  message(FATAL_ERROR "make_examples: no deck folder at ${src}")
endif()
file(MAKE_DIRECTORY "${out}")

file(GLOB decks LIST_DIRECTORIES true RELATIVE "${src}" "${src}/*")
list(SORT decks)
set(made 0)
foreach(deck IN LISTS decks)
  set(dir "${src}/${deck}")
  if(NOT IS_DIRECTORY "${dir}")
    continue()
  endif()
  if(NOT EXISTS "${dir}/[Content_Types].xml")
    message(FATAL_ERROR "make_examples: ${dir} has no [Content_Types].xml")
  endif()
  file(GLOB_RECURSE parts LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
  list(REMOVE_ITEM parts "[Content_Types].xml")
  list(SORT parts)
  set(target "${out}/${deck}.pptx")
  file(REMOVE "${target}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${target}" --format=zip "--mtime=2026-01-12 09:00:00 UTC"
            "[Content_Types].xml" ${parts}
    WORKING_DIRECTORY "${dir}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${target}")
    message(FATAL_ERROR "make_examples: packing ${deck} failed (${rc})")
  endif()
  list(LENGTH parts count)
  math(EXPR count "${count} + 1")
  message(STATUS "make_examples: ${target} (${count} parts)")
  math(EXPR made "${made} + 1")
endforeach()

if(made EQUAL 0)
  message(FATAL_ERROR "make_examples: no deck folders in ${src}")
endif()
