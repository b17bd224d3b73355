# Embeds cmake/Program.manifest (common controls 6, per-monitor DPI awareness, no requested execution
# level) into a program. windres looks the manifest up beside the .rc file through the include path.
function(qx_embed_manifest target)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/Manifest.rc)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/cmake/Manifest.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
                 OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/Program.manifest)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/cmake/Manifest.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
                 INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/cmake)
endfunction()
