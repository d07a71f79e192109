# SPDX-License-Identifier: MIT
# Included by the install script: writes a desktop entry whose Exec names the
# program where this install puts it, so that menus and autostart find it
# whether or not that folder is on PATH. The path is the final one, without
# DESTDIR, which only stages the files.

# The program's path as one argument of a desktop entry's Exec key: quoted
# where it holds a character the key reserves, then escaped as a string value.
function(zorelik_desktop_exec path out)
    if(path MATCHES "[\n\r\t=]")
        message(FATAL_ERROR "A desktop entry cannot start a program whose path holds "
                            "a line break, a tab or '=': ${path}")
    endif()
    set(value "${path}")
    if(NOT value MATCHES "^[A-Za-z0-9/._+,@:-]+$")
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        string(REPLACE "`" "\\`" value "${value}")
        string(REPLACE "$" "\\$" value "${value}")
        set(value "\"${value}\"")
        # The key's value is a string: its backslashes are escaped once more.
        string(REPLACE "\\" "\\\\" value "${value}")
    endif()
    string(REPLACE "%" "%%" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Installs template (Exec=@zorelik_exec@) as <destination>/<name>.
# bindir and program: the program's folder (relative to the prefix or
# absolute) and file name; scratch: a folder of the build for the file.
function(zorelik_install_desktop_entry template destination name bindir program scratch)
    if(IS_ABSOLUTE "${bindir}")
        set(folder "${bindir}")
    else()
        set(folder "${CMAKE_INSTALL_PREFIX}/${bindir}")
    endif()
    cmake_path(SET executable NORMALIZE "${folder}/${program}")
    zorelik_desktop_exec("${executable}" zorelik_exec)
    # Written, installed and removed at once: an install as another user
    # (sudo) leaves nothing behind that the next one could not overwrite.
    string(RANDOM LENGTH 8 tag)
    set(written "${scratch}/.${name}.${tag}")
    configure_file("${template}" "${written}" @ONLY)
    file(INSTALL DESTINATION "${destination}" TYPE FILE RENAME "${name}" FILES "${written}")
    file(REMOVE "${written}")
    # file(INSTALL) lists the file in this scope; the install manifest (and
    # so the uninstall) is written from the caller's.
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
