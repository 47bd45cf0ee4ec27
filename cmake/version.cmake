# The version resource of a Windows program file, made from the one project version (project(VERSION)):
#   duv_add_version_resource(TARGET "description")
# FileVersion and ProductVersion in string table 000904b0 (translation 0009/04b0), and the numeric
# file version that GetOwnVersion reads. Does nothing in native builds.
function(duv_add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  string(REPLACE "." "," DUV_VERSION_COMMAS "${PROJECT_VERSION}")
  set(DUV_RC_DESCRIPTION "${description}")
  get_target_property(DUV_RC_NAME ${target} OUTPUT_NAME)
  if(NOT DUV_RC_NAME)
    set(DUV_RC_NAME ${target})
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/res/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()
