# Writes the WebAssembly module as a content script that holds its bytes in hexadecimal, for
# the hashing script beside it. Run as: cmake -DWASM=<module> -DOUT=<script> -P embed.cmake
file(READ ${WASM} bytes HEX)
file(WRITE ${OUT} "// Made by the build from extension/wasm: the Streebog module's bytes.\n"
                  "var KESTROVA_STREEBOG_WASM = \"${bytes}\";\n")
