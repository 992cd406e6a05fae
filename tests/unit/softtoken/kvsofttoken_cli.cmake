# Drives the kvsofttoken tool: init, keygen, list, remove, insert and check, where it puts a new
# token, its option errors, --help, and check on damaged token files.
# Arguments: TOOL (the program), DIR (a scratch directory), DRIVE (how the program sees the
# root: empty, or Z: under Wine), EMULATOR (empty, or Wine).

file(REMOVE_RECURSE "${DIR}")

# Runs the tool on DIR; its standard output is left in `output`, its standard error in `error`,
# both with Windows line ends made plain.
function(run expected_status)
    execute_process(COMMAND ${EMULATOR} "${TOOL}" --dir "${DRIVE}${DIR}" ${ARGN}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
    string(REPLACE "\r\n" "\n" output "${output}")
    string(REPLACE "\r\n" "\n" error "${error}")
    if(NOT status EQUAL expected_status)
        message(FATAL_ERROR "kvsofttoken ${ARGN}: status ${status}, wanted ${expected_status}\n"
                            "${output}${error}")
    endif()
    set(output "${output}" PARENT_SCOPE)
    set(error "${error}" PARENT_SCOPE)
endfunction()

function(expect_output text)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected '${text}' in:\n${output}")
    endif()
endfunction()

function(expect_no_output text)
    string(FIND "${output}" "${text}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "did not expect '${text}' in:\n${output}")
    endif()
endfunction()

function(expect_error text)
    string(FIND "${error}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected '${text}' on standard error, got:\n${error}")
    endif()
endfunction()

# Runs a table of cases on the directory as it stands, in order. Each case is
# "status|text|argument|argument...": the text is looked for on standard output when the status
# is 0, else on standard error.
function(run_cases)
    foreach(case IN LISTS ARGN)
        string(REPLACE "|" ";" case "${case}")
        list(POP_FRONT case status text)
        run(${status} ${case})
        if(status EQUAL 0)
            expect_output("${text}")
        else()
            expect_error("${text}")
        endif()
    endforeach()
endfunction()

run(0 init --serial CLI1 --label "Cli token" --pin 1234 --slot 1 --protected-path)
run(0 list)
expect_output("slot 0 (Kestrova reader 0): no token")
expect_output("slot 1 (Kestrova reader 1): token 'Cli token' serial CLI1, protected")
expect_output("wrong PINs: 0 of 3")
expect_output("no SO PIN")
# Key pairs of each kind, the 2012 ones on a TC26 set; the list names each key's kind.
run(0 keygen --serial CLI1 --id k1 --label L --key gost2001)
run(0 keygen --serial CLI1 --id k2 --label L --key gost2012-256 --set B)
run(0 keygen --serial CLI1 --id k3 --label L --key gost2012-512 --set C)
run(0 list)
expect_output("object 1: public-key gost2001 label 'L' id 6B31")
expect_output("object 2: private-key gost2001 private label 'L' id 6B31")
expect_output("object 4: private-key gost2012-256 private label 'L' id 6B32")
expect_output("object 5: public-key gost2012-512 label 'L' id 6B33")
run(1 keygen --serial NONE --id k4 --label L --key gost2001)
run(0 remove --slot 1)
run(0 list)
expect_output("slot 1 (Kestrova reader 1): no token")
run(0 insert --slot 1)
run(0 check)
run(1 remove --slot 7)
# A token with an SO PIN: its wrong SO PINs are counted too.
run(0 init --serial CLI2 --label "SO token" --pin 1234 --so-pin 87654321 --slot 2)
run(0 list)
expect_output("wrong SO PINs: 0 of 3")

# Containers: the objects with the plug-in's label, by name (CKA_ID), with each key's kind.
# The key pairs labelled L above are no container of the plug-in's.
run(0 keygen --serial CLI2 --id "Ivanov 2026" --label "vorlanek v.10" --key gost2001)
run(0 keygen --serial CLI2 --id second --label "vorlanek v.10" --key gost2012-512)
run(0 list)
expect_output("  container 'Ivanov 2026': public-key gost2001, private-key gost2001\n")
expect_output("  container 'second': public-key gost2012-512, private-key gost2012-512\n")
expect_no_output("container 'k1'")

# Where init puts a token: a new slot unless told to replace one that exists; a serial belongs
# to one slot.
file(REMOVE_RECURSE "${DIR}")
run_cases(
    "0|slot 0: token 'First' serial S1|init|--serial|S1|--label|First|--pin|1234"
    "0|slot 1: token 'Second' serial S2|init|--serial|S2|--label|Second|--pin|1234"
    "0|slot 0 (Kestrova reader 0): token 'First' serial S1|list"
    "1|serial S1 is in use by slot 0|init|--serial|S1|--label|Again|--pin|1234"
    "1|serial S2 is in use by slot 1|init|--serial|S2|--label|Again|--pin|1234|--slot|0|--replace"
    "1|slot 0 exists: --slot 0 --replace|init|--serial|S3|--label|Third|--pin|1234|--slot|0"
    "1|no slot 5 to replace (slots 0 to 1)|init|--serial|S3|--label|T|--pin|1234|--slot|5|--replace"
    "0|slot 0: token 'Third' serial S3|init|--serial|S3|--label|Third|--pin|1234|--slot|0|--replace"
    "0|slot 1 (Kestrova reader 1): token 'Second' serial S2|list"
    "0|slot 4: token 'Fifth' serial S5|init|--serial|S5|--label|Fifth|--pin|1234|--slot|4"
    "0|slot 3 (Kestrova reader 3): no token|list")
# Replacing a slot's token with the same serial starts it empty.
run(0 keygen --serial S2 --id c --label "vorlanek v.10" --key gost2001)
run(0 init --serial S2 --label Second --pin 1234 --slot 1 --replace)
run(0 list)
expect_no_output("container 'c'")

# A user PIN only when asked for, and a token without one only when asked for.
file(REMOVE_RECURSE "${DIR}")
run_cases(
    "2|init needs --pin P, or --no-pin|init|--serial|P0|--label|L"
    "2|--pin and --no-pin exclude each other|init|--serial|P0|--label|L|--pin|1234|--no-pin"
    "0|slot 0: token 'L' serial P1, no user PIN initialised|init|--serial|P1|--label|L|--no-pin"
    "0|no user PIN|list")
file(READ "${DIR}/kvsofttoken.conf" conf)
if(conf MATCHES "\npin =")
    message(FATAL_ERROR "--no-pin wrote a PIN:\n${conf}")
endif()

# Bad usage: status 2, the message names the option (with the rule the configuration holds its
# value to), the usage follows on standard error, and nothing is written.
file(REMOVE_RECURSE "${DIR}")
set(token --serial T1 --label L --pin 1234)
string(REPLACE ";" "|" token "${token}")
string(REPEAT "x" 33 long_label)
run_cases(
    "2|--serial: 1 to 16 characters of [A-Za-z0-9_-]|init|--serial|not valid|--label|L|--pin|1234"
    "2|--serial: 1 to 16 characters|init|--serial|ABCDEFGHIJKLMNOPQ|--label|L|--pin|1234"
    "2|--label: 1 to 32 bytes|init|--serial|T1|--label|${long_label}|--pin|1234"
    "2|--pin: 4 to 32 bytes|init|--serial|T1|--label|L|--pin|123"
    "2|--so-pin: 4 to 32 bytes|init|${token}|--so-pin|12"
    "2|--pin-tries: at least 1|init|${token}|--pin-tries|0"
    "2|--pin-tries: expected a number, got 'three'|init|${token}|--pin-tries|three"
    "2|--slot: expected a number, got 'x'|init|${token}|--slot|x"
    "2|--slot: 0 to 255|init|${token}|--slot|4000000000"
    "2|--replace needs --slot N|init|${token}|--replace"
    "2|init needs --serial|init|--label|no serial|--pin|1234"
    "2|--serial needs a value|init|--label|L|--pin|1234|--serial"
    "2|--serial given twice|init|${token}|--serial|T2"
    "2|init takes no option --colour|init|${token}|--colour|red"
    "2|list takes no option --slot|list|--slot|0"
    "2|remove needs --slot|remove"
    "2|--set: one of ABC for gost2001|keygen|--serial|T1|--id|k|--label|L|--key|gost2001|--set|D"
    "2|--key: gost2001, gost2012-256 or gost2012-512|keygen|--serial|T1|--id|k|--label|L|--key|gost2012-1024"
    "2|unknown command 'frobnicate'|frobnicate"
    "2|one command at a time: 'list' and 'check'|list|check"
    "2|no command|")
foreach(case "init|${token}|--pin-tries|0" "frobnicate")
    string(REPLACE "|" ";" case "${case}")
    run(2 ${case})
    expect_error("usage: kvsofttoken")
    if(NOT output STREQUAL "")
        message(FATAL_ERROR "kvsofttoken ${case}: bad usage wrote to standard output:\n${output}")
    endif()
endforeach()
if(EXISTS "${DIR}/kvsofttoken.conf")
    message(FATAL_ERROR "bad usage wrote kvsofttoken.conf")
endif()

# --help: the usage on standard output, status 0, whatever else is on the line.
foreach(case "--help" "-h" "init|--help" "frobnicate|--help")
    string(REPLACE "|" ";" case "${case}")
    run(0 ${case})
    expect_output("usage: kvsofttoken")
    expect_output("run it as the user who runs the browser")
endforeach()

# check reads the configuration and every token file as the module does, and names the file and
# line of any damage. There is no checksum: a file cut at the end of a line reads as a token
# with fewer objects, so the cut below falls within a value.
file(REMOVE_RECURSE "${DIR}")
run(0 init --serial GOOD --label Good --pin 1234)
run(0 keygen --serial GOOD --id c --label "vorlanek v.10" --key gost2001)
run(0 init --serial CHK --label Checked --pin 1234)
run_cases("0|token-CHK.dat: ok, 0 objects|check" "0|token-GOOD.dat: ok, 2 objects|check")
file(READ "${DIR}/token-GOOD.dat" good)
string(FIND "${good}" "3=x766f" label_at REVERSE)
math(EXPR cut "${label_at} + 6")
string(SUBSTRING "${good}" 0 ${cut} truncated)
string(REPLACE "pin-failures 0" "pin-failures many" bad_count "${good}")
string(REPLACE "next-handle" "next-hand1e" unknown_entry "${good}")
foreach(case "garbage|line 1: not a token file|not a token\n"
             "empty|line 1: not a token file|"
             "truncated|line 5: a damaged object|${truncated}"
             "bad count|line 2: a damaged pin-failures value|${bad_count}"
             "unknown entry|line 3: unknown entry 'next-hand1e'|${unknown_entry}")
    string(REPLACE "|" ";" case "${case}")
    list(POP_FRONT case name expected)
    file(WRITE "${DIR}/token-CHK.dat" "${case}")
    run(1 check)
    expect_error("token-CHK.dat: ${expected}")
    # The other files are still checked and reported.
    expect_output("token-GOOD.dat: ok, 2 objects")
endforeach()
# A token file that no slot names is checked as well.
file(RENAME "${DIR}/token-CHK.dat" "${DIR}/token-ORPHAN.dat")
run(1 check)
expect_error("token-ORPHAN.dat: line 3: unknown entry")
file(REMOVE "${DIR}/token-ORPHAN.dat")
run_cases("0|kvsofttoken.conf: ok|check")
# A damaged configuration: named with its line, and the token files are still checked.
file(APPEND "${DIR}/kvsofttoken.conf" "[slot]\nserial = bad serial\nlabel = L\n")
run(1 check)
expect_error("kvsofttoken.conf line ")
expect_error(": serial: 1 to 16 characters of [A-Za-z0-9_-]")
expect_output("token-GOOD.dat: ok")
