# Included by ctest in every test folder (after the listing of its cases): gives each case named in the table of
# time limits its own limit. A row is "<seconds> <the test's name as ctest lists it>"; a name that is not a case of
# this folder is ignored by ctest.
file(STRINGS "@CORVEL_TIME_LIMITS@" corvel_limit_rows REGEX "^[0-9]+ ")
foreach(corvel_row IN LISTS corvel_limit_rows)
    string(REGEX MATCH "^([0-9]+) (.+)$" corvel_match "${corvel_row}")
    set_tests_properties("${CMAKE_MATCH_2}" PROPERTIES TIMEOUT "${CMAKE_MATCH_1}")
endforeach()
