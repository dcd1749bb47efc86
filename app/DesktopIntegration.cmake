# Installation into the places the freedesktop specifications name: the program in bin/, its
# menu entry in share/applications, its icon in the hicolor theme and its software-catalogue
# entry in share/metainfo. Included from app/CMakeLists.txt once the program target exists.
include(GNUInstallDirs)

set(audio_desktop_dir ${CMAKE_CURRENT_SOURCE_DIR}/desktop)
set(audio_app_id org.audiorecorderdemo.AudioRecorderDemo)
set(audio_desktop_entry ${audio_desktop_dir}/audio-recorder-demo.desktop)
set(audio_desktop_icon ${audio_desktop_dir}/audio-recorder-demo.svg)
set(audio_metainfo ${audio_desktop_dir}/${audio_app_id}.metainfo.xml)

install(TARGETS audio-recorder-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${audio_desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${audio_desktop_icon}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${audio_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

if(AUDIO_BUILD_TESTS)
    # The validators come from the Debian packages desktop-file-utils and appstream.
    find_program(AUDIO_DESKTOP_FILE_VALIDATE desktop-file-validate)
    find_program(AUDIO_APPSTREAMCLI appstreamcli)
    if(NOT AUDIO_DESKTOP_FILE_VALIDATE OR NOT AUDIO_APPSTREAMCLI)
        message(FATAL_ERROR
                "The desktop integration tests need desktop-file-validate (package "
                "desktop-file-utils) and appstreamcli (package appstream); run "
                "scripts/setup.sh, or configure with -DAUDIO_BUILD_TESTS=OFF")
    endif()

    # desktop-file-validate exits 0 on warnings; they count as failures here.
    add_test(NAME desktop-entry-valid
             COMMAND ${AUDIO_DESKTOP_FILE_VALIDATE} ${audio_desktop_entry})
    set_tests_properties(desktop-entry-valid PROPERTIES
                         LABELS desktop FAIL_REGULAR_EXPRESSION "error:;warning:")

    # --strict fails on anything above a pedantic hint; --no-net keeps the check offline.
    add_test(NAME desktop-metainfo-valid
             COMMAND ${AUDIO_APPSTREAMCLI} validate --no-net --strict ${audio_metainfo})
    set_tests_properties(desktop-metainfo-valid PROPERTIES LABELS desktop)

    # Installs the build into a scratch prefix and checks where every file lands.
    add_test(NAME desktop-install-layout
             COMMAND ${CMAKE_COMMAND}
                     -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
                     -DBINDIR=${CMAKE_INSTALL_BINDIR}
                     -DDATADIR=${CMAKE_INSTALL_DATADIR}
                     -DAPP_ID=${audio_app_id}
                     -DDESKTOP_FILE_VALIDATE=${AUDIO_DESKTOP_FILE_VALIDATE}
                     -DAPPSTREAMCLI=${AUDIO_APPSTREAMCLI}
                     -P ${audio_desktop_dir}/CheckInstall.cmake)
    set_tests_properties(desktop-install-layout PROPERTIES LABELS desktop TIMEOUT 120)
endif()
