# Shared build helpers: libraries with their version section, and tests with a label.

# Each binary carries "major.minor.revision" in an ELF section of its own (.pelmora.version),
# so a tool can read a file's version without loading it.
function(pelmora_version target)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.c)
  file(CONFIGURE OUTPUT ${src} CONTENT
"__attribute__((section(\".pelmora.version\"), used))
static const char pelmora_version_${target}[] = \"PELMORA-VERSION:${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}\";
")
  target_sources(${target} PRIVATE ${src})
endfunction()

# pelmora_library(NAME [SHARED|STATIC|MODULE] SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
function(pelmora_library name)
  cmake_parse_arguments(A "SHARED;STATIC;MODULE" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(kind SHARED)
  if(A_STATIC)
    set(kind STATIC)
  elseif(A_MODULE)
    set(kind MODULE)
  endif()
  add_library(${name} ${kind})
  add_library(Pelmora::${name} ALIAS ${name})
  target_sources(${name} PRIVATE ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(NOT kind STREQUAL "STATIC")
    pelmora_version(${name})
  endif()
endfunction()

# pelmora_test(NAME LABELS a;b SOURCES ... LIBS ...): one GoogleTest executable, registered with CTest.
function(pelmora_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Copenhagen;LC_ALL=C.UTF-8;PELMORA_PLUGIN_PATH=${CMAKE_BINARY_DIR}/bin")
endfunction()
