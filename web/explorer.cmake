# The explorer page: explorer.html, explorer.js and explorer.wasm, the same simulation with
# controls, charts and an inspector around the picture, and downloads of what it shows.
include(${PROJECT_SOURCE_DIR}/lab/rows.cmake)
add_executable(explorer_page explorer_main.cpp explorer_view.cpp explorer_downloads.cpp)
target_link_libraries(explorer_page PRIVATE explorer_model lab_rows platform_browser variant)
set_target_properties(explorer_page PROPERTIES OUTPUT_NAME explorer SUFFIX ".html")
organisms_page(explorer_page ${CMAKE_CURRENT_SOURCE_DIR}/explorer.html
               ${CMAKE_CURRENT_SOURCE_DIR}/explorer_page.js
               ${CMAKE_CURRENT_SOURCE_DIR}/explorer_downloads.js)
