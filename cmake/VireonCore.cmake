#vireon_core : compiled once as objects, linked as the shared library and as a static
#archive for tests that exercise internal classes(hidden symbols are not exported).
file(GLOB_RECURSE VIREON_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/core/*.cpp
  ${CMAKE_SOURCE_DIR}/discovery/*.cpp
  ${CMAKE_SOURCE_DIR}/camera/*.cpp
  ${CMAKE_SOURCE_DIR}/image/*.cpp
  ${CMAKE_SOURCE_DIR}/feature/*.cpp)

add_library(vireon_core_objects OBJECT ${VIREON_CORE_SOURCES})
target_include_directories(vireon_core_objects
  PUBLIC ${CMAKE_SOURCE_DIR}/include
  PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(vireon_core_objects PUBLIC VIREON_EXPORTS BOOST_ALL_NO_LIB)
set(VIREON_CORE_DEPS Boost::thread Boost::regex Boost::filesystem Boost::system Boost::chrono
    Threads::Threads ${CMAKE_DL_LIBS})
if(TARGET tarvex2_genicam)
  list(APPEND VIREON_CORE_DEPS tarvex2_genicam)
endif()
target_link_libraries(vireon_core_objects PUBLIC ${VIREON_CORE_DEPS})
# Which lock guards what is annotated in the code (core/ThreadAnnotations.h); clang checks it, and a
# field reached without its lock, or two locks taken in the wrong order within one function, fails
# the build (docs/camera.md, "Locks", says exactly what is and is not checked; the threaded tests'
# ThreadSanitizer run checks the order across calls). Other compilers ignore the annotations.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(vireon_core_objects PRIVATE -Wthread-safety -Wthread-safety-beta
                         -Werror=thread-safety -Werror=thread-safety-beta)
endif()

add_library(vireon_core SHARED $<TARGET_OBJECTS:vireon_core_objects>)
target_include_directories(vireon_core PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>)
target_link_libraries(vireon_core PRIVATE ${VIREON_CORE_DEPS})
set_target_properties(vireon_core PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# Internal view for white-box tests: same objects, all symbols reachable.
add_library(vireon_core_internal STATIC $<TARGET_OBJECTS:vireon_core_objects>)
target_include_directories(vireon_core_internal PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
target_link_libraries(vireon_core_internal PUBLIC ${VIREON_CORE_DEPS})

if(TARGET murmelkit)
  add_dependencies(vireon_core murmelkit)
  add_dependencies(vireon_core_internal murmelkit)
endif()
