# Copies the page's HTML without what only its readers need: its style
# sheet's comments and the spaces around its punctuation, indentation and
# blank lines, so explaining the page costs it nothing.  Safe while no
# comment or string in the style sheet holds that punctuation and no
# element whose spaces show (the screen's <pre>) spans lines.
#
#   cmake -DINPUT=index.html -DOUTPUT=build/index.html -P strip_comments.cmake
file(READ "${INPUT}" text)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(FIND "${text}" "<style>" style_start)
string(FIND "${text}" "</style>" style_end)
if(style_start GREATER -1 AND style_end GREATER style_start)
  string(SUBSTRING "${text}" 0 ${style_start} before)
  math(EXPR length "${style_end} - ${style_start}")
  string(SUBSTRING "${text}" ${style_start} ${length} style)
  string(SUBSTRING "${text}" ${style_end} -1 after)
  string(REGEX REPLACE " *([{}:;,]) *" "\\1" style "${style}")
  string(REGEX REPLACE ";}" "}" style "${style}")
  set(text "${before}${style}${after}")
endif()
file(WRITE "${OUTPUT}" "${text}")
