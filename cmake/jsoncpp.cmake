# JsonCpp as a static library, from Debian's source package unpacked by scripts/setup.sh.
file(GLOB JSONCPP_DIRS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/third_party/jsoncpp-*")
list(GET JSONCPP_DIRS 0 JSONCPP_DIR)
if(NOT EXISTS "${JSONCPP_DIR}/src/lib_json/json_reader.cpp")
  message(FATAL_ERROR "JsonCpp source not found; run scripts/setup.sh")
endif()
add_library(jsoncpp STATIC
  ${JSONCPP_DIR}/src/lib_json/json_reader.cpp
  ${JSONCPP_DIR}/src/lib_json/json_value.cpp
  ${JSONCPP_DIR}/src/lib_json/json_writer.cpp)
target_include_directories(jsoncpp SYSTEM PUBLIC ${JSONCPP_DIR}/include)
target_compile_options(jsoncpp PRIVATE -w)
