# cmake -DSOURCE=file.js -DOUTPUT=copy.js -P without-source-map.cmake
# Copies a script without its closing source-map comment.
file(READ ${SOURCE} text)
string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*\n?$" "\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
