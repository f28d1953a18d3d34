// Running a program under test as a user other than root, who cannot open
// what root can: the program and the folder it writes in must be reachable
// by that user, wherever the checkout and the build are (a clone under
// root's 0700 home is not).
#ifndef VELDRAN_TESTS_ANOTHER_USER_H
#define VELDRAN_TESTS_ANOTHER_USER_H

#include <sys/types.h>

#include <string>

#include "tests/support/scratch_directory.h"

// The user nobody, which every Debian system has.
const uid_t nobody_uid = 65534;
const gid_t nobody_gid = 65534;

// Opens the scratch folder to every user (mode 0777, so the program may
// write its files there), copies `program` into it as an executable anyone
// may run, and checks, as that user, that it can run the copy and write
// beside it.  Returns the copy's path; empty, with the reason in `error`
// (the first folder on the way that the user cannot search, say a 0700
// TMPDIR), when that user cannot.
std::string copy_for_another_user(const scratch_directory& scratch, const std::string& program,
                                  uid_t uid, gid_t gid, std::string& error);

#endif
