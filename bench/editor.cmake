# Editor benchmark (run by hand: build/bench/bench_editor): a pen drag over a full screen of marks.
add_executable(bench_editor ${CMAKE_CURRENT_LIST_DIR}/editor.cpp)
target_link_libraries(bench_editor PRIVATE retratito_scenarios retratito_editor retratito_app)
