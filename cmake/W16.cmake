# Helpers shared by the programs, the tests and the benchmarks.

# w16_add_module(TARGET NAME <DOSNAME> SOURCES ... [RC script.rc] [RC_INCLUDES dirs...]
#                [ONCE_PER_DRIVE])
# A Windows program (or library) built against the platform: a shared object named like its DOS
# file (VORNALIS.EXE), placed in bin/ beside the w16 command. Its resources are compiled from the
# .rc script by the resource compiler and linked into the module. ONCE_PER_DRIVE: the program
# runs in one session of a C: drive at a time (kernel/drive_hold.h).
function(w16_add_module target)
  cmake_parse_arguments(M "ONCE_PER_DRIVE" "NAME;RC" "SOURCES;RC_INCLUDES;RC_DEPENDS" ${ARGN})
  add_library(${target} MODULE ${M_SOURCES})
  if(M_ONCE_PER_DRIVE)
    # The module's word to the loader, outside its code: it runs in one session of a drive at a
    # time, and starts in the others as a second copy does.
    set(flag "${CMAKE_CURRENT_BINARY_DIR}/${target}_once_per_drive.cpp")
    file(WRITE "${flag}.in"
      "extern \"C\" {\n"
      "__attribute__((visibility(\"default\"))) extern const char w16_once_per_drive;\n"
      "const char w16_once_per_drive = 1;\n"
      "}\n")
    configure_file("${flag}.in" "${flag}" COPYONLY)
    target_sources(${target} PRIVATE "${flag}")
  endif()
  string(REGEX MATCH "^[^.]+" base "${M_NAME}")
  string(REGEX MATCH "\\.[^.]+$" ext "${M_NAME}")
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${base}" SUFFIX "${ext}"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${target} PRIVATE w16)
  # Installed beside the w16 command, where the session looks for programs by name (the test
  # suite's own programs are not installed).
  if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests(/|$)")
    install(TARGETS ${target} LIBRARY DESTINATION bin)
  endif()
  if(M_RC)
    get_filename_component(rc_abs "${M_RC}" ABSOLUTE)
    get_filename_component(rc_dir "${rc_abs}" DIRECTORY)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
    set(incs -I "${rc_dir}" -I "${CMAKE_SOURCE_DIR}/platform/include")
    foreach(d ${M_RC_INCLUDES})
      get_filename_component(d_abs "${d}" ABSOLUTE)
      list(APPEND incs -I "${d_abs}")
    endforeach()
    add_custom_command(OUTPUT "${out}"
      COMMAND w16rc ${incs} -o "${out}" "${rc_abs}"
      DEPENDS w16rc "${rc_abs}" ${M_RC_DEPENDS}
      DEPFILE "${out}.d"
      COMMENT "Compiling resources of ${M_NAME}"
      VERBATIM)
    target_sources(${target} PRIVATE "${out}")
  endif()
endfunction()

# w16_add_gtest(TARGET SOURCES ... [LIBS ...])
# A GoogleTest executable whose cases each become one CTest test (discovered when ctest runs).
function(w16_add_gtest target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                        Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

# w16_add_pictures(VAR SOURCES name.ico.pic name.cur.pic ...)
# Makes each picture source (pixel art as text, see tools/rc/pic.h) into the .ico or .cur file
# its name ends with, in a folder of the build tree. Sets VAR_DIR to that folder (give it to
# w16_add_module's RC_INCLUDES, so the script finds the files) and VAR_FILES to the files made
# (give them to RC_DEPENDS).
function(w16_add_pictures var)
  cmake_parse_arguments(P "" "" "SOURCES" ${ARGN})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${var}")
  file(MAKE_DIRECTORY "${dir}")
  set(made)
  foreach(src ${P_SOURCES})
    get_filename_component(src_abs "${src}" ABSOLUTE)
    get_filename_component(name "${src_abs}" NAME)
    string(REGEX REPLACE "\\.pic$" "" out_name "${name}")
    set(out "${dir}/${out_name}")
    add_custom_command(OUTPUT "${out}"
      COMMAND w16pic "${src_abs}" "${out}"
      DEPENDS w16pic "${src_abs}"
      COMMENT "Making ${out_name}"
      VERBATIM)
    list(APPEND made "${out}")
  endforeach()
  add_custom_target(${var} DEPENDS ${made})
  set(${var}_DIR "${dir}" PARENT_SCOPE)
  set(${var}_FILES "${made}" PARENT_SCOPE)
endfunction()

# w16_add_command(NAME DESCRIPTION file.command [DESKTOP file.desktop] [MAN file.1]
#                 [ICON file.ico.pic SIZES 32 64 ...] [NO_INSTALL])
# A program's own command: bin/NAME, the w16 command under that name (a link beside it), and the
# files that go with it in share/ (its description in share/w16/commands, where the w16 command
# looks for it, its desktop entry, its icons in the hicolor theme, its man page), in the build
# tree as in an install. In the desktop entry, @W16_BINDIR@ stands for the directory of the
# commands.
function(w16_add_command name)
  cmake_parse_arguments(C "NO_INSTALL" "DESCRIPTION;DESKTOP;MAN;ICON" "SIZES" ${ARGN})
  set(share "${CMAKE_BINARY_DIR}/share")
  configure_file("${C_DESCRIPTION}" "${share}/w16/commands/${name}.command" COPYONLY)
  set(made)
  if(C_ICON)
    get_filename_component(icon_abs "${C_ICON}" ABSOLUTE)
    foreach(size ${C_SIZES})
      set(dir "${share}/icons/hicolor/${size}x${size}/apps")
      add_custom_command(OUTPUT "${dir}/${name}.png"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND w16pic "${icon_abs}" "${dir}/${name}.png" ${size}
        DEPENDS w16pic "${icon_abs}"
        COMMENT "Making the ${size}x${size} icon of ${name}"
        VERBATIM)
      list(APPEND made "${dir}/${name}.png")
      if(NOT C_NO_INSTALL)
        install(FILES "${dir}/${name}.png" DESTINATION share/icons/hicolor/${size}x${size}/apps)
      endif()
    endforeach()
  endif()
  add_custom_target(${name}_command ALL DEPENDS ${made}
    COMMAND ${CMAKE_COMMAND} -E create_symlink w16 "${CMAKE_BINARY_DIR}/bin/${name}"
    VERBATIM)
  if(C_DESKTOP)
    set(W16_BINDIR "${CMAKE_BINARY_DIR}/bin")
    configure_file("${C_DESKTOP}" "${share}/applications/${name}.desktop" @ONLY)
  endif()
  if(C_MAN)
    configure_file("${C_MAN}" "${share}/man/man1/${name}.1" COPYONLY)
  endif()
  if(C_NO_INSTALL)
    return()
  endif()
  # Files made by code are added to install_manifest.txt by hand, so that an uninstall (xargs rm
  # < install_manifest.txt) takes them too.
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${name}\")
    message(STATUS \"Installing: \${link}\")
    file(CREATE_LINK w16 \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
  install(FILES "${share}/w16/commands/${name}.command" DESTINATION share/w16/commands)
  if(C_DESKTOP)
    # Made when installing, for the prefix given then (cmake --install --prefix).
    get_filename_component(desktop_abs "${C_DESKTOP}" ABSOLUTE)
    install(CODE "
      set(W16_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
      configure_file(\"${desktop_abs}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/${name}.desktop\" @ONLY)
      message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/${name}.desktop\")
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/${name}.desktop\")")
  endif()
  if(C_MAN)
    install(FILES "${share}/man/man1/${name}.1" DESTINATION share/man/man1)
  endif()
endfunction()
