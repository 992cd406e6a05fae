# Builds the extension for installing: the unpacked folder (for --load-extension and for
# packing), a zip for the Chromium family (Chrome, Edge, Chromium) and an XPI for Firefox, all
# from the one source folder and the files the build made (MADE, a list).
# Run as: cmake -DOUT=<folder> -DMADE=<files> -P extension/package.cmake
if(NOT OUT OR NOT MADE)
    message(FATAL_ERROR "Give the output folder and the made files: "
                        "cmake -DOUT=<folder> -DMADE=<files> -P package.cmake")
endif()
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
set(files background.js content.js hash.js page.js manifest.json options.html options.js prompt.html
          shared.js prompt.js schema.json i18n.js _locales)
set(unpacked ${OUT}/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
foreach(f ${files})
    file(COPY ${source}/${f} DESTINATION ${unpacked})
endforeach()
foreach(f ${MADE})
    file(COPY ${f} DESTINATION ${unpacked})
    get_filename_component(name ${f} NAME)
    list(APPEND files ${name})
endforeach()
# Zip and XPI are the same zip archive; files at its top level, as both browsers want.
foreach(archive kestrova-chromium.zip kestrova-firefox.xpi)
    file(REMOVE ${OUT}/${archive})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${archive} --format=zip ${files}
                    WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Could not write ${archive}")
    endif()
endforeach()
message(STATUS "Extension: ${unpacked}, ${OUT}/kestrova-chromium.zip, ${OUT}/kestrova-firefox.xpi")
