# The memo program's pictures, made from their text sources. After include(), pass
#   RC_INCLUDES ${memo_pictures_DIR}  RC_DEPENDS ${memo_pictures_FILES}
# to w16_add_module, and #include "pictures.rc" in the program's script.
file(GLOB memo_picture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.pic)
w16_add_pictures(memo_pictures SOURCES ${memo_picture_sources})
