# Copies one of the page's scripts without what only its readers need:
# lines that hold nothing but a comment, indentation and blank lines, so the
# comments cost the page nothing.  The scripts hold no string or template
# that spans lines, which this would change.
#
#   cmake -DINPUT=veldran.js -DOUTPUT=site/veldran.js -P strip_comments.cmake
file(READ "${INPUT}" text)
set(text "\n${text}")
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(REGEX REPLACE "^\n" "" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
