# Installs a build tree into a scratch prefix and checks that the program, its menu entry, icon
# and metainfo land where the freedesktop specifications look for them, that the menu entry
# names the installed program and icon, and that the software catalogue finds the entry from
# the metainfo's launchable.
#
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch dir> -DBINDIR=bin -DDATADIR=share
#         -DAPP_ID=<component id> -DDESKTOP_FILE_VALIDATE=<path> -DAPPSTREAMCLI=<path>
#         -P CheckInstall.cmake
#
# PREFIX is emptied first. Fails with a message naming every missing or wrong file.
foreach(variable BUILD_DIR PREFIX BINDIR DATADIR APP_ID DESKTOP_FILE_VALIDATE APPSTREAMCLI)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "CheckInstall.cmake: -D${variable}=... is required")
    endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed (${result}):\n"
                        "${output}")
endif()

set(program ${PREFIX}/${BINDIR}/audio-recorder-demo)
set(entry ${PREFIX}/${DATADIR}/applications/audio-recorder-demo.desktop)
set(icon ${PREFIX}/${DATADIR}/icons/hicolor/scalable/apps/audio-recorder-demo.svg)
set(metainfo ${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)

set(problems "")
foreach(file ${program} ${entry} ${icon} ${metainfo})
    if(NOT EXISTS ${file})
        string(APPEND problems "\n  missing ${file}")
    endif()
endforeach()
if(EXISTS ${program})
    execute_process(COMMAND test -x ${program} RESULT_VARIABLE executable)
    if(NOT executable EQUAL 0)
        string(APPEND problems "\n  ${program} is not executable")
    endif()
endif()
if(EXISTS ${entry})
    # The entry launches the installed program by name and shows the installed icon.
    file(STRINGS ${entry} exec_line REGEX "^Exec=")
    file(STRINGS ${entry} icon_line REGEX "^Icon=")
    if(NOT exec_line MATCHES "^Exec=audio-recorder-demo( |$)")
        string(APPEND problems
               "\n  ${entry}: expected Exec=audio-recorder-demo, found '${exec_line}'")
    endif()
    if(NOT icon_line STREQUAL "Icon=audio-recorder-demo")
        string(APPEND problems
               "\n  ${entry}: expected Icon=audio-recorder-demo, found '${icon_line}'")
    endif()
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${entry}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR output MATCHES "(error|warning):")
        string(APPEND problems "\n  installed ${entry} does not validate:\n${output}")
    endif()
endif()
if(EXISTS ${metainfo})
    # validate-tree also checks that the launchable names a menu entry in the same tree.
    execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net --strict ${PREFIX}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(APPEND problems "\n  appstreamcli validate-tree ${PREFIX} failed:\n${output}")
    endif()
endif()

if(NOT problems STREQUAL "")
    message(FATAL_ERROR "The installed tree in ${PREFIX} is not what the desktop expects:"
                        "${problems}")
endif()
message(STATUS "Installed tree in ${PREFIX} matches the freedesktop layout")
