# platform_posix_folders: where the programs may write (their folder or the user's data
# folder). POSIX only, no toolkit; shared by Kovrel and the updater.
add_library(platform_posix_folders STATIC ${CMAKE_CURRENT_LIST_DIR}/program_folders.cpp)
target_include_directories(platform_posix_folders PUBLIC ${CMAKE_SOURCE_DIR})
