# The versions of the libraries the programs are built on, read from the
# libraries' own version macros in the headers this build compiles against,
# into library_versions.h for the About dialog.
#   brimlook_library_versions(OUTPUT_FILE)

# VAR: the macros' values joined with dots, or "unknown".
function(_brimlook_header_version var header)
  string(MAKE_C_IDENTIFIER "BRIMLOOK_HEADER_${header}" cache)
  find_file(${cache} ${header} PATH_SUFFIXES opencv4 x86_64-linux-gnu libpng16
    HINTS ${_brimlook_header_hints})
  if(NOT ${cache})
    # Host headers staged outside the cross build's roots (RapidJSON).
    find_file(${cache} ${header} HINTS ${_brimlook_header_hints} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  set(parts "")
  if(${cache})
    # Not the lines a backslash continues: in a CMake list it would join them.
    file(STRINGS "${${cache}}" lines REGEX "^#[ \t]*define[ \t]+[A-Z0-9_]+[ \t]+[^\\\\]*$")
    foreach(macro ${ARGN})
      foreach(line ${lines})
        if(line MATCHES "^#[ \t]*define[ \t]+${macro}[ \t]+\"?([0-9][0-9.]*)")
          list(APPEND parts ${CMAKE_MATCH_1})
          break()
        endif()
      endforeach()
    endforeach()
  endif()
  list(JOIN parts "." version)
  if(version STREQUAL "")
    set(version "unknown")
  endif()
  set(${var} "${version}" PARENT_SCOPE)
endfunction()

function(brimlook_library_versions output)
  set(_brimlook_header_hints ${RAPIDJSON_INCLUDE_DIR} ${ICU_INCLUDE_DIR} ${OPENCV_INCLUDE_DIR})
  _brimlook_header_version(BRIMLOOK_TESSERACT_VERSION tesseract/version.h TESSERACT_VERSION_STR)
  _brimlook_header_version(BRIMLOOK_LEPTONICA_VERSION leptonica/allheaders.h
    LIBLEPT_MAJOR_VERSION LIBLEPT_MINOR_VERSION LIBLEPT_PATCH_VERSION)
  _brimlook_header_version(BRIMLOOK_OPENCV_VERSION opencv2/core/version.hpp
    CV_VERSION_MAJOR CV_VERSION_MINOR CV_VERSION_REVISION)
  _brimlook_header_version(BRIMLOOK_CURL_VERSION curl/curlver.h LIBCURL_VERSION)
  _brimlook_header_version(BRIMLOOK_ICU_VERSION unicode/uvernum.h U_ICU_VERSION)
  _brimlook_header_version(BRIMLOOK_PNG_VERSION png.h PNG_LIBPNG_VER_STRING)
  _brimlook_header_version(BRIMLOOK_ZLIB_VERSION zlib.h ZLIB_VERSION)
  _brimlook_header_version(BRIMLOOK_RAPIDJSON_VERSION rapidjson/rapidjson.h
    RAPIDJSON_MAJOR_VERSION RAPIDJSON_MINOR_VERSION RAPIDJSON_PATCH_VERSION)
  # The language data comes from Debian's package (tessdata is not versioned itself).
  set(BRIMLOOK_TESSDATA_VERSION "unknown")
  execute_process(COMMAND dpkg-query -W -f=\${Version} tesseract-ocr-eng
    OUTPUT_VARIABLE tessdata RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND tessdata MATCHES "^([0-9]+:)?([0-9][0-9.]*)")
    set(BRIMLOOK_TESSDATA_VERSION ${CMAKE_MATCH_2})
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/library_versions.h.in ${output} @ONLY)
endfunction()
