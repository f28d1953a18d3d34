# Run after the site is built: writes SITE/sw.js from TEMPLATE with the list
# of FILES it keeps and a version that is a hash of those files, so that any
# change to any of them is a new cache.
set(hashes "")
set(list "'./'")
foreach(name IN LISTS FILES)
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND list ", '${name}'")
endforeach()
string(SHA256 VERSION "${hashes}")
string(SUBSTRING "${VERSION}" 0 16 VERSION)
set(FILES "${list}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
