# Libraries are chosen by folder: every .cpp of a folder (not of its subfolders) goes into the
# folder's one library. A folder of plain C++ makes a plain library, a folder of widgets (the
# page kit, every <subsystem>/pages/, the window) a Qt library. A folder without sources yet
# gives an interface library, so that the libraries above it can already name it.

# vorix_plain_library(<target> <dependencies>...)
function(vorix_plain_library target)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(sources)
        add_library(${target} STATIC ${sources})
        target_link_libraries(${target} PUBLIC ${ARGN})
    else()
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE ${ARGN})
    endif()
endfunction()

# vorix_qt_library(<target> <dependencies>...)
function(vorix_qt_library target)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        target_link_libraries(${target} PUBLIC ${ARGN} Qt6::Widgets)
        # The device table has a member named "slots"; Qt's keyword macros would eat it.
        target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
    else()
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE ${ARGN})
    endif()
endfunction()

# A subsystem: its plain library in <subsystem>/ and the Qt library of its pages in
# <subsystem>/pages/, which builds on the plain one and the page kit.
# vorix_subsystem(<name> <dependencies of the plain library>...) makes vorix_<name> and
# vorix_<name>_pages.
macro(vorix_subsystem name)
    vorix_plain_library(vorix_${name} ${ARGN})
    add_subdirectory(pages)
endmacro()

# $<LINK_LIBRARY:VORIX_AS_NEEDED,lib>: a program depends on lib only when it uses one of its
# symbols. Set here, at the top, because a link feature must be known where each program is made.
set(CMAKE_LINK_LIBRARY_USING_VORIX_AS_NEEDED
    "LINKER:--push-state,--as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_VORIX_AS_NEEDED_SUPPORTED TRUE)
