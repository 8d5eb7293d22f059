# The update driver of the delegate, against a fake installer; included from tests/CMakeLists.txt.
# Offscreen, one 1440×900 screen at ratio 2 for the pinned print; RETRATITO_SITE moves the version notice
# (and only it) to a port where nothing answers.
if(NOT RETRATITO_AREAS OR "atualizar" IN_LIST RETRATITO_AREAS)
  add_executable(tst_driver ${CMAKE_CURRENT_LIST_DIR}/tst_driver.cpp)
  target_link_libraries(tst_driver PRIVATE Qt6::Test retratito_apoio retratito_scenarios retratito_app QCoro6::Core)
  teste(driver tst_driver)
  set_tests_properties(driver PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/../editor/tela.json;RETRATITO_SITE=http://127.0.0.1:9")
endif()
