# Writes the version header: the project version and, in a git checkout, the commit (with
# "-dirty" for uncommitted changes). Runs on every build; the header is rewritten only when its
# text changes, so an unchanged version recompiles nothing.
# cmake -DSOURCE_DIR=... -DVERSION=... -DTEMPLATE=... -DOUTPUT=... -P GenerateVersion.cmake
set(VORIX_VERSION "${VERSION}")
set(VORIX_VERSION_FULL "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=10 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit)
        execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" diff --quiet HEAD --
                        RESULT_VARIABLE dirty ERROR_QUIET)
        if(dirty)
            set(commit "${commit}-dirty")
        endif()
        set(VORIX_VERSION_FULL "${VERSION} (${commit})")
    endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
