# `test_json`: the strict JSON parser with which the tests and fuzz targets
# read the JSON files the programs write (testsupport/json_document.h). It is
# header-only (Debian's nlohmann-json3-dev) and never part of a program.
if(TARGET test_json)
  return()
endif()
add_library(test_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  # The headers are the same for every target, but the build machine's
  # include folder holds its own system's headers too: the parser's folder
  # alone is copied into the build tree and put on the target's path.
  find_path(TOOLKIT_JSON_INCLUDE nlohmann/json.hpp
            PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${TOOLKIT_JSON_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/test-json-include)
  target_include_directories(test_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/test-json-include)
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  target_link_libraries(test_json INTERFACE nlohmann_json::nlohmann_json)
endif()
