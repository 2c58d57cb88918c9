# cmake -DSOURCE=file -DTEXT=file.txt -P crlf_text.cmake
# Writes the text file SOURCE, whose lines end in LF, to TEXT with every line ended by
# CR LF, as Windows programs read text.
file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
