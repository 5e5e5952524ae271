# The version setting: a malformed REVUVIREZ_VERSION stops the configure step with a clear message, and
# a good one is written out in four numbers.
set(version_check_script ${CMAKE_CURRENT_SOURCE_DIR}/VersionSetting_test.cmake)
foreach(case
        "empty;;one to four numbers joined by dots"
        "five_parts;1.2.3.4.5;one to four numbers joined by dots"
        "letters;1.2a;one to four numbers joined by dots"
        "trailing_dot;1.2.;one to four numbers joined by dots"
        "negative;1.-2;one to four numbers joined by dots"
        "too_large;1.65536;each number must be 0 to 65535"
        "overlong;1.99999999999999999999;each number must be 0 to 65535"
        "leading_zero;1.02;written without leading")
    list(GET case 0 name)
    list(GET case 1 value)
    list(GET case 2 message)
    add_test(NAME version_setting.rejects_${name}
        COMMAND ${CMAKE_COMMAND} -DVALUE=${value} -P ${version_check_script})
    set_tests_properties(version_setting.rejects_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${message}")
endforeach()
foreach(case "one_part;7;7.0.0.0;7,0,0,0" "three_parts;1.0.12;1.0.12.0;1,0,12,0"
        "four_parts;65535.0.2.10;65535.0.2.10;65535,0,2,10")
    list(GET case 0 name)
    list(GET case 1 value)
    list(GET case 2 text)
    list(GET case 3 binary)
    add_test(NAME version_setting.accepts_${name}
        COMMAND ${CMAKE_COMMAND} -DVALUE=${value} -DEXPECT_TEXT=${text} -DEXPECT_BINARY=${binary}
                -P ${version_check_script})
endforeach()
