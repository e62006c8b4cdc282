# The session's own pictures: made from their text sources and compiled into the platform, under
# names of their own so that no module's resources are taken for them.
file(GLOB w16_system_picture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.pic)
w16_add_pictures(w16_system_pictures SOURCES ${w16_system_picture_sources})
set(w16_system_resources_cpp "${CMAKE_CURRENT_BINARY_DIR}/w16_system_resources.cpp")
add_custom_command(OUTPUT "${w16_system_resources_cpp}"
  COMMAND w16rc -I "${w16_system_pictures_DIR}" --prefix w16_system_resource
          -o "${w16_system_resources_cpp}" "${CMAKE_CURRENT_LIST_DIR}/system.rc"
  DEPENDS w16rc "${CMAKE_CURRENT_LIST_DIR}/system.rc" ${w16_system_pictures_FILES}
  DEPFILE "${w16_system_resources_cpp}.d"
  COMMENT "Compiling the session's own pictures"
  VERBATIM)
target_sources(w16 PRIVATE "${w16_system_resources_cpp}")
