# Copies the page's HTML without what only its readers need: its style
# sheet's comments, indentation and blank lines, so explaining the page
# costs it nothing.  Safe while no comment sits inside a rule's value and
# no element whose spaces show (the screen's <pre>) spans lines.
#
#   cmake -DINPUT=index.html -DOUTPUT=build/index.html -P strip_comments.cmake
file(READ "${INPUT}" text)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
