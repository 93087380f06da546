# corvia_module(<Name> [SOURCES <files...>] [INCLUDE_DIRS <dirs...>]
#               [PUBLIC_LINKS <targets...>] [PRIVATE_LINKS <targets...>])
# Adds the static library of one module. Without SOURCES it takes every .cpp in Sources/.
# Its Sources folder (or INCLUDE_DIRS) is exported as include directory, so headers are
# included by bare name.
function(corvia_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDE_DIRS;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  if(NOT ARG_INCLUDE_DIRS)
    set(ARG_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/Sources)
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Sources/*.cpp)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# corvia_tests(<Name>Tests [SOURCES <files...>] LINKS <targets...>)
# One GoogleTest executable per module, registered with CTest test by test. Without SOURCES
# it takes every .cpp in Tests/. Link PlatformTestMain (event loop, no GUI) or
# PlatformGuiTestMain (widgets) for the entry point. CORVIA_TEST_FIXTURES names the module's
# Tests/Fixtures folder.
function(corvia_tests name)
  if(NOT CORVIA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(${name} PRIVATE
    CORVIA_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/Tests/Fixtures")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
