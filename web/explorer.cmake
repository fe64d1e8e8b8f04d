# The explorer page: explorer.html, explorer.js and explorer.wasm, the same simulation with
# controls, charts and an inspector around the picture.
add_executable(explorer_page explorer_main.cpp explorer_view.cpp)
target_link_libraries(explorer_page PRIVATE explorer_model)
set_target_properties(explorer_page PROPERTIES OUTPUT_NAME explorer SUFFIX ".html")

set(explorer_shell ${CMAKE_CURRENT_SOURCE_DIR}/explorer.html)
set(explorer_script ${CMAKE_CURRENT_SOURCE_DIR}/explorer_page.js)
target_link_options(explorer_page PRIVATE
    # The waits return to the browser in the middle of the frame loop.
    -sASYNCIFY
    -sENVIRONMENT=web
    # The lineage of a long contest grows with its births.
    -sALLOW_MEMORY_GROWTH=1
    --shell-file ${explorer_shell}
    --pre-js ${explorer_script}
    -sMINIFY_HTML=0
)
set_property(TARGET explorer_page APPEND PROPERTY LINK_DEPENDS "${explorer_shell};${explorer_script}")

# Debian's emscripten finds its JavaScript optimizer's modules only through NODE_PATH.
if(NOT DEFINED ENV{NODE_PATH} AND EXISTS /usr/share/nodejs/acorn)
    set_property(TARGET explorer_page PROPERTY
        RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
endif()
