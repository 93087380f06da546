include_guard(GLOBAL)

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
  # LOCKED_TESTS: a gtest filter of tests that must not run beside one another (they share
  # something outside the process, such as a well-known name on the session bus); they run one at
  # a time under the resource lock LOCK.
  cmake_parse_arguments(ARG "" "LOCKED_TESTS;LOCK" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(${name} PRIVATE
    CORVIA_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/Tests/Fixtures")
  if(ARG_LOCKED_TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_LOCKED_TESTS}" PROPERTIES TIMEOUT 300)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_LOCKED_TESTS}"
      PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${ARG_LOCK})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# Libraries under libs/ sit below the application: they may link each other, Qt and the
# system's packages, but never a module of the application (Core, Data, Imaging, the UI
# modules, the shell). A link upwards would let the application's model leak into code that
# accounts, diagnostics and updates share. The check runs once every directory has been read,
# so it sees UI targets that libs/ is configured before and links added by any command.
function(corvia_check_library_layering)
  set(libs_root "${CMAKE_SOURCE_DIR}/libs")
  set(directories ${CMAKE_SOURCE_DIR})
  set(violations "")
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    cmake_path(IS_PREFIX libs_root "${directory}" in_libs)
    if(NOT in_libs)
      continue()
    endif()
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(direct ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      foreach(linked IN LISTS direct interface)
        # A static library's private links show up in its interface as $<LINK_ONLY:name>.
        string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]+)>$" "\\1" linked "${linked}")
        if(NOT TARGET "${linked}")
          continue()
        endif()
        get_target_property(aliased ${linked} ALIASED_TARGET)
        if(aliased)
          set(linked ${aliased})
        endif()
        get_target_property(imported ${linked} IMPORTED)
        if(imported)
          continue()
        endif()
        get_target_property(linked_directory ${linked} SOURCE_DIR)
        cmake_path(IS_PREFIX libs_root "${linked_directory}" linked_in_libs)
        if(NOT linked_in_libs)
          file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${directory})
          file(RELATIVE_PATH linked_where ${CMAKE_SOURCE_DIR} ${linked_directory})
          list(APPEND violations "  ${target} (${where}) links ${linked} (${linked_where})")
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(violations)
    list(REMOVE_DUPLICATES violations)
    list(JOIN violations "\n" lines)
    message(FATAL_ERROR
      "A library under libs/ links a module of the application:\n${lines}\n"
      "Libraries under libs/ may link only other libraries under libs/, Qt and system packages, "
      "never Core, Data, Imaging, the UI modules or App. Move what the library needs into "
      "libs/Platform or another library under libs/.")
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL corvia_check_library_layering)
