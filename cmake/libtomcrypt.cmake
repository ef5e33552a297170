# libtomcrypt's Blowfish as a static library, from Debian's source package
# unpacked by scripts/setup.sh: the cipher and the few helpers it calls, no
# cipher registry, no self-tests. A bad argument makes a call return an error
# instead of aborting the process.
file(GLOB TOMCRYPT_DIRS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/third_party/libtomcrypt-*")
list(GET TOMCRYPT_DIRS 0 TOMCRYPT_DIR)
if(NOT EXISTS "${TOMCRYPT_DIR}/src/ciphers/blowfish.c")
  message(FATAL_ERROR "libtomcrypt source not found; run scripts/setup.sh")
endif()
add_library(tomcrypt_blowfish STATIC
  ${TOMCRYPT_DIR}/src/ciphers/blowfish.c
  ${TOMCRYPT_DIR}/src/misc/zeromem.c
  ${TOMCRYPT_DIR}/src/misc/burn_stack.c
  ${TOMCRYPT_DIR}/src/misc/error_to_string.c)
target_include_directories(tomcrypt_blowfish SYSTEM PUBLIC ${TOMCRYPT_DIR}/src/headers)
target_compile_definitions(tomcrypt_blowfish PUBLIC ARGTYPE=4 LTC_NO_TEST)
target_compile_options(tomcrypt_blowfish PRIVATE -w)
