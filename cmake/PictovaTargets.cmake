# Helpers that give every target of ours the same compile settings.

function(pictova_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 at -O3 warns of overlapping copies inside libstdc++'s own string concatenation
  # ("literal" + std::string&&), a known false report fixed in GCC 13 (GCC bug 105329).
  # Its -Wmaybe-uninitialized also misfires on std::optional of records holding strings once
  # inlined (GCC bug 105562 and kin): still shown, no longer fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-error=maybe-uninitialized)
  endif()
  if(PICTOVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE PICTOVA_VERSION="${PROJECT_VERSION}")
  # The source path lives in a generated header rather than on every command line, so that
  # compiler caches can share objects between checkouts.
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated)
endfunction()

# pictova_layer(NAME <target> [LINK <targets...>])
# A static library from every .cpp in the calling folder and its subfolders listed in SUBDIRS.
function(pictova_layer)
  cmake_parse_arguments(L "" "NAME" "LINK;SUBDIRS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${L_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_library(${L_NAME} STATIC ${sources})
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${L_NAME} PUBLIC ${L_LINK})
  pictova_defaults(${L_NAME})
endfunction()

# pictova_test(NAME <exe> SOURCES <globs...> LINK <targets...> [LABELS <labels>] [ENV <k=v...>]
#              [LOCK <resource>] [TIMEOUT <seconds>])
# LOCK names a resource no two tests may use at once: shared_session is the test run's own X
# display (its focus, clipboard and key grabs) with the program's single instance on its bus.
# One GoogleTest executable; every test inside it is registered with CTest.
function(pictova_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;LOCK" "SOURCES;LINK;LABELS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${T_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(${T_NAME} ${sources})
  target_link_libraries(${T_NAME} PRIVATE ${T_LINK} pictova_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  pictova_defaults(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(properties LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    # Discovered tests take their properties as one flat list, which would split a list of
    # variables; run the test program through env instead (also used for discovery).
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${T_ENV}")
  endif()
  if(T_LOCK)
    # One lock per test program: discovered tests take their properties as a flat list, where a
    # second lock would be read as a property name and silently dropped.
    list(APPEND properties RESOURCE_LOCK "${T_LOCK}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
