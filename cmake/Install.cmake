# SPDX-License-Identifier: MIT
# Install rules: cmake --install build --prefix ~/.local
# puts the program in <prefix>/bin, where its INI file is written beside it,
# with its desktop entry, icons and AppStream metadata under <prefix>/share.
# The optional "autostart" component adds a login autostart entry.
#
# Run with -P, this file is the uninstall script behind the "uninstall"
# target: it removes every file the install manifests of a build list.

if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB manifests "${ZORELIK_BUILD_DIR}/install_manifest*.txt")
    if(NOT manifests)
        message(FATAL_ERROR "Nothing to uninstall: no install_manifest*.txt in ${ZORELIK_BUILD_DIR}")
    endif()
    foreach(manifest IN LISTS manifests)
        file(STRINGS "${manifest}" installed)
        foreach(path IN LISTS installed)
            if(EXISTS "${path}" OR IS_SYMLINK "${path}")
                message(STATUS "Uninstalling: ${path}")
                file(REMOVE "${path}")
            else()
                message(STATUS "Already gone: ${path}")
            endif()
        endforeach()
        # A stale manifest would make a second run report files that are gone.
        file(REMOVE "${manifest}")
    endforeach()
    return()
endif()

include(GNUInstallDirs)

set(zorelik_id org.example.Zorelik)
set(zorelik_data ${PROJECT_SOURCE_DIR}/data)

# Keeps a Qt outside the system library paths findable once installed.
set_target_properties(zorelik PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)

install(TARGETS zorelik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The desktop entries name the program by its installed path, which the
# prefix given at install time decides (see DesktopEntry.cmake).
set(zorelik_entry_code [=[
    include("@PROJECT_SOURCE_DIR@/cmake/DesktopEntry.cmake")
    # The program's folder and file name, and a folder of the build to write in.
    set(zorelik_entry_args "@CMAKE_INSTALL_BINDIR@" "$<TARGET_FILE_NAME:zorelik>" "@PROJECT_BINARY_DIR@")
]=])
string(CONFIGURE "${zorelik_entry_code}" zorelik_entry_code @ONLY)
set(zorelik_menu_code [=[
    zorelik_install_desktop_entry("@zorelik_data@/@zorelik_id@.desktop.in"
        "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/applications" @zorelik_id@.desktop
        ${zorelik_entry_args})
]=])
string(CONFIGURE "${zorelik_menu_code}" zorelik_menu_code @ONLY)
install(CODE "${zorelik_entry_code}${zorelik_menu_code}" COMPONENT runtime)
install(FILES ${zorelik_data}/${zorelik_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT runtime)

foreach(size 16 32 48 64 72 96 128)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${zorelik_id}.png COMPONENT runtime)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/zorelik.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${zorelik_id}.svg COMPONENT runtime)

# The autostart entry's place depends on the prefix given at install time,
# so it is chosen then: the user's own autostart folder for ~/.local,
# /etc/xdg/autostart for /usr, <prefix>/<sysconfdir>/xdg/autostart otherwise
# (which keeps staged and test installs inside their prefix). Its variables
# are prefixed because it runs in the scope of the whole install script.
set(ZORELIK_AUTOSTART_DIR "" CACHE STRING
    "Folder for the autostart entry (relative: to the prefix); empty chooses one by the prefix")
set(zorelik_autostart_code [=[
    set(zorelik_dir "@ZORELIK_AUTOSTART_DIR@")
    if(NOT zorelik_dir STREQUAL "")
        cmake_path(ABSOLUTE_PATH zorelik_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    else()
        cmake_path(SET zorelik_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
        set(zorelik_user_prefix "")
        if(IS_ABSOLUTE "$ENV{HOME}")
            cmake_path(SET zorelik_user_prefix NORMALIZE "$ENV{HOME}/.local/")
        endif()
        if(zorelik_prefix STREQUAL zorelik_user_prefix)
            if(IS_ABSOLUTE "$ENV{XDG_CONFIG_HOME}")
                set(zorelik_dir "$ENV{XDG_CONFIG_HOME}/autostart")
            else()
                set(zorelik_dir "$ENV{HOME}/.config/autostart")
            endif()
        elseif(zorelik_prefix STREQUAL "/usr/" OR zorelik_prefix STREQUAL "/")
            set(zorelik_dir "/etc/xdg/autostart")
        else()
            cmake_path(APPEND zorelik_prefix "@CMAKE_INSTALL_SYSCONFDIR@" "xdg/autostart" OUTPUT_VARIABLE zorelik_dir)
        endif()
    endif()
    zorelik_install_desktop_entry("@zorelik_data@/autostart/@zorelik_id@.desktop.in"
        "${zorelik_dir}" @zorelik_id@.desktop ${zorelik_entry_args})
]=])
string(CONFIGURE "${zorelik_autostart_code}" zorelik_autostart_code @ONLY)
install(CODE "${zorelik_entry_code}${zorelik_autostart_code}" COMPONENT autostart EXCLUDE_FROM_ALL)

if(NOT TARGET uninstall)
    add_custom_target(uninstall
        COMMAND ${CMAKE_COMMAND} -D ZORELIK_BUILD_DIR=${PROJECT_BINARY_DIR}
                -P ${CMAKE_CURRENT_LIST_FILE}
        COMMENT "Removing the files the last installs from this build put in place"
        VERBATIM)
endif()
