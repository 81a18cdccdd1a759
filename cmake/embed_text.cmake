# Run as a script at build time: writes a C++ source defining
#   const char* const ${NAME} (in ${NAMESPACE})
# with the text of ${INPUT}, so the program carries the file as it was built.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\nconst char text[] = {${bytes} 0};\n}\n"
  "extern const char* const ${NAME} = text;\n"
  "}\n")
