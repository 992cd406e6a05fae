# cmake -DTOOL=<kvsofttoken> -DDIR=<folder> -DSERIAL=<serial> -DPIN=<pin> -P fresh-token.cmake:
# a token of its own for one browser test, "API token" in slot 0 of a folder emptied first (what
# an earlier run or its setup left there, its slots and faults included, goes).

file(REMOVE_RECURSE "${DIR}")
include(${CMAKE_CURRENT_LIST_DIR}/../support/RunChecked.cmake)
run("${TOOL}" --dir "${DIR}" init --serial "${SERIAL}" --label "API token" --pin "${PIN}")
