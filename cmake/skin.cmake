# The program's skin pictures as resources of a Windows program file:
#   duv_add_skin_resources(TARGET)
# links the resource object made in res/skin (every picture of ui/skin_pictures.h under its id, type
# "PNG"). Does nothing in native builds.
function(duv_add_skin_resources target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE duv_skin_resources)
  endif()
endfunction()

# The display scales (percent) the pictures are rendered at, read from the one list the program picks
# from (kPictureScales in ui/ui_metrics.cpp): duv_picture_scales(OUT_VARIABLE).
function(duv_picture_scales out)
  set(source "${PROJECT_SOURCE_DIR}/ui/ui_metrics.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(READ "${source}" text)
  if(NOT text MATCHES "kPictureScales\\[\\] = {([0-9, ]+)}")
    message(FATAL_ERROR "no kPictureScales list in ${source}")
  endif()
  string(REPLACE " " "" list "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" list "${list}")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

# One side of a picture at a scale, as PictureSizeAt computes it: side x percent / 100, halves up.
function(duv_picture_size_at side percent out)
  math(EXPR value "(${side} * ${percent} + 50) / 100")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
