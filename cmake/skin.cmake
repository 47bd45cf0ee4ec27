# The program's skin pictures as resources of a Windows program file:
#   duv_add_skin_resources(TARGET)
# links the resource object made in res/skin (every picture of ui/skin_pictures.h under its id, type
# "PNG"). Does nothing in native builds.
function(duv_add_skin_resources target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE duv_skin_resources)
  endif()
endfunction()
