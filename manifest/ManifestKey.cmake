# The manifest key is a deployment value: REVUVIREZ_MANIFEST_KEY, 16 bytes as 32 hexadecimal digits.
# Bytes 0-9 are the key's text and must be printable ASCII; bytes 10-15 are any values. Every manifest a
# hall reads must have been sealed under the key its host was built with.
#
# revuvirez_generate_manifest_key(<output header>) checks the setting and writes the header that
# BuildManifestKey copies from, so that no source file carries the key.

# The development key, the default: the tests, the demo and the fuzz build's sealed seeds use it. Anyone
# can read it here, so manifests sealed under it protect a hall against nobody.
set(REVUVIREZ_DEVELOPMENT_MANIFEST_KEY "5276497a5365616c32345c930ea741d8")
set(REVUVIREZ_MANIFEST_KEY "${REVUVIREZ_DEVELOPMENT_MANIFEST_KEY}" CACHE STRING
    "Manifest key: 32 hexadecimal digits (16 bytes); the first ten bytes must be printable ASCII")

# revuvirez_warn_development_key() says, when the build uses the development key, that it does: at
# configure time, and again whenever the build is installed (in a configured project; a script run with
# -P has no install step).
function(revuvirez_warn_development_key)
    string(TOLOWER "${REVUVIREZ_MANIFEST_KEY}" key)
    if(NOT key STREQUAL REVUVIREZ_DEVELOPMENT_MANIFEST_KEY)
        return()
    endif()
    set(text "This build uses the public development manifest key, which anyone can read in the repository: \
the manifests it seals and reads protect no hall. For a hall that is deployed, configure with \
-DREVUVIREZ_MANIFEST_KEY=<32 hexadecimal digits>, the deployment's own key.")
    message(WARNING "${text}")
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        install(CODE "message(WARNING \"${text}\")")
    endif()
endfunction()

function(revuvirez_generate_manifest_key output)
    set(key "${REVUVIREZ_MANIFEST_KEY}")
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 32 OR NOT key MATCHES "^[0-9A-Fa-f]+$")
        # The value itself stays out of the log: it is a secret of the deployment.
        message(FATAL_ERROR "REVUVIREZ_MANIFEST_KEY must be exactly 32 hexadecimal digits (16 bytes); "
                            "the value given has ${length} characters or holds other characters.")
    endif()
    set(text_bytes "")
    set(value_bytes "")
    foreach(index RANGE 0 15)
        math(EXPR offset "${index} * 2")
        string(SUBSTRING "${key}" ${offset} 2 pair)
        string(TOLOWER "${pair}" pair)
        math(EXPR value "0x${pair}")
        if(index LESS 10)
            if(value LESS 32 OR value GREATER 126)
                math(EXPR position "${index} + 1")
                message(FATAL_ERROR "REVUVIREZ_MANIFEST_KEY: byte ${position} is not printable ASCII, but the "
                                    "first ten bytes are the key's text and must be 0x20 to 0x7e.")
            endif()
            list(APPEND text_bytes "0x${pair}")
        else()
            list(APPEND value_bytes "0x${pair}")
        endif()
    endforeach()
    list(JOIN text_bytes ", " REVUVIREZ_MANIFEST_KEY_TEXT_BYTES)
    list(JOIN value_bytes ", " REVUVIREZ_MANIFEST_KEY_VALUE_BYTES)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ManifestKeyValue.h.in ${output} @ONLY)
endfunction()
