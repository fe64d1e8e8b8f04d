# The lab's runs and the rows of its tables, without its files, command line or charts: the
# lab builds on it, and the explorer's page makes its downloads with it, so that both write the
# same bytes for the same seed and frames.
get_filename_component(lab_source_dir ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
add_library(lab_rows STATIC
    ${lab_source_dir}/control.cpp
    ${lab_source_dir}/csv_tables.cpp
    ${lab_source_dir}/event_rows.cpp
    ${lab_source_dir}/selection.cpp
    ${lab_source_dir}/study_run.cpp
    ${lab_source_dir}/study_statistics.cpp
)
target_link_libraries(lab_rows PUBLIC sim lineage)
