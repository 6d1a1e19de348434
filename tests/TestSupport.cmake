# What many tests and the benchmarks share: pseudo-terminals, free ports, working folders,
# a loopback broker. Included from tests/ and from bench/, declared once.
include_guard(GLOBAL)
add_library(tavrin_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/TestSupport.h ${CMAKE_CURRENT_LIST_DIR}/TestSupport.cpp)
target_link_libraries(tavrin_test_support PUBLIC tavrin_options Qt6::Test Qt6::Network)
