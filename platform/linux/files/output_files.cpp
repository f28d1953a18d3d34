#include "platform/linux/files/output_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

// What a path will write to: an existing file (dev, ino), or the entry
// `name` yet to be made in the directory (dev, ino).
struct file_identity {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    bool device = false;  // a character device (/dev/null, a terminal): shared freely
};

bool same_file(const file_identity& a, const file_identity& b)
{
    return a.dev == b.dev && a.ino == b.ino && a.name == b.name && !a.device && !b.device;
}

struct planned_output {
    std::string target;  // the path, past any dangling symbolic links
    bool exists = false;
    bool regular = false;
    bool earlier_take = false;
    file_identity identity;
    // Its size and last change as found: a take written to while veldran
    // asks is no longer the take asked about.
    off_t size_found = 0;
    struct timespec modified_found = {};
    // A rewrite that puts the size and the modification time back still
    // moves the change time, which no one can set.
    struct timespec changed_found = {};
    // The file found at the target, held open while veldran decides: the
    // take asked about is the one replaced, or none.  Written where it is,
    // it becomes the output's.
    owned_fd found;
    // A recording is written unseen (below) and put at its name once its
    // header is there; a device, or a file whose folder takes no new
    // file, is written where it is.
    bool in_place = false;
    // The target's folder, opened once it is checked (following only the
    // links the kernel follows), and the target's name in it: every file
    // veldran makes, names, renames or removes for the output is made
    // there, so a folder swapped for a link since the check changes nothing.
    owned_fd folder;
    std::string name;
    std::string hidden;    // the unseen file's name in the folder, where it needs one
    bool created = false;  // veldran made the file now at the target
};

// Removes `name` in `folder` only while it is the regular file veldran has
// open as `fd`: whatever has taken its place since is not veldran's to
// remove.  Whether it did.
bool remove_if_ours(int folder, const std::string& name, int fd)
{
    struct stat opened, named;
    return fd >= 0 && fstat(fd, &opened) == 0 &&
           fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(opened.st_mode) && S_ISREG(named.st_mode) && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino && unlinkat(folder, name.c_str(), 0) == 0;
}

// Closes the output, removing what veldran made for it.
void take_back(output_file& output, planned_output& plan)
{
    if (!plan.hidden.empty())
        remove_if_ours(plan.folder.get(), plan.hidden, output.fd.get());
    if (plan.created)
        remove_if_ours(plan.folder.get(), plan.name, output.fd.get());
    output.fd.close();
    plan.found.close();
    plan.folder.close();
    plan.hidden.clear();
    plan.created = false;
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link to a file not there yet creates that file; follow it to
// where the file will be.  Only a link the kernel itself followed and found
// nothing behind (ENOENT): one it refuses to follow (EACCES, as
// fs.protected_symlinks refuses even root a link another user planted in a
// sticky folder such as /tmp; ELOOP) stays refused, for the caller's own
// stat to name.
std::string past_dangling_links(const std::string& path)
{
    // As many links as the kernel follows in one path (MAXSYMLINKS) before
    // it gives up with ELOOP.
    const int most_link_hops = 40;
    std::string target = path;
    struct stat found;
    for (int hops = 0; hops < most_link_hops; ++hops) {
        if (lstat(target.c_str(), &found) != 0 || !S_ISLNK(found.st_mode) ||
            stat(target.c_str(), &found) == 0 || errno != ENOENT)
            break;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length <= 0)
            break;
        std::string next(link, static_cast<size_t>(length));
        target = next[0] == '/' ? next : directory_of(target) + "/" + next;
    }
    return target;
}

// An existing file is replaced where it is, not where a symbolic link to
// it stands: its path past every link, when that still leads to it.
std::string where_file_is(const std::string& path, const struct stat& found)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string resolved = real;
    free(real);
    struct stat there;
    return stat(resolved.c_str(), &there) == 0 && there.st_dev == found.st_dev &&
                   there.st_ino == found.st_ino
               ? resolved
               : path;
}

// The one form of the hidden names veldran gives a recording on its way to
// `name`: beside it, ".tune.wav.veldran-" and `ending`.  A long name is
// cut in the hidden name (at a character's start, so that it still reads)
// to fit the longest name a folder takes: any name a user can give has one.
std::string hidden_name_beside(std::string name, const std::string& ending)
{
    const std::string around = std::string(".") + ".veldran-" + ending;
    if (name.size() + around.size() > NAME_MAX) {
        size_t room = NAME_MAX > around.size() ? NAME_MAX - around.size() : 0;
        while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xC0) == 0x80)
            --room;
        name.resize(room);
    }
    return "." + name + ".veldran-" + ending;
}

// A file made in `folder`, beside `name`, that no one sees until it is
// named: unnamed (O_TMPFILE) where the filesystem can make one, else under
// a hidden name of its own that no one else had, set in `hidden`.  -1,
// with errno, when the folder makes neither.
int make_unseen_file(int folder, const std::string& name, std::string& hidden)
{
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int names_to_try = 100;
    for (int attempt = 0; attempt < names_to_try; ++attempt) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        std::string ending;
        for (unsigned char byte : random)
            ending += letters[byte % (sizeof letters - 1)];
        std::string pattern = hidden_name_beside(name, ending);
        fd = openat(folder, pattern.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // Made private, so no one opens it before veldran holds it; a
        // recording gets the mode any new file gets.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        hidden = pattern;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Names the unnamed file `fd` as `name` in `folder`; fails (EEXIST) rather
// than replace anything there.  Without the privilege to link a descriptor
// itself, through its entry in /proc.
bool name_unnamed(int fd, int folder, const std::string& name)
{
    if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT && errno != EPERM)
        return false;
    std::string entry = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, entry.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Renames `from` to `to` in `folder` only where nothing is at `to` (EEXIST
// otherwise).  A filesystem without RENAME_NOREPLACE gets a second name,
// made only where there is none, and the first goes.
bool rename_without_replacing(int folder, const std::string& from, const std::string& to)
{
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return false;
    unlinkat(folder, from.c_str(), 0);
    return true;
}

// A recording's file is held, as long as veldran has it open, by a lock
// on the whole file (a POSIX record lock: the kernel drops it with the
// process however that ends, so a crash leaves none behind, and it names
// the process that holds it).  0, or the pid of the veldran holding it.
// veldran opens and closes no other descriptor for a held file, which
// would drop the lock.
pid_t hold_for_recording(int fd)
{
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) == 0 || (errno != EACCES && errno != EAGAIN))
        return 0;
    struct flock holder = {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    // Gone between the two calls: held by no one now, and by us on a retry.
    if (fcntl(fd, F_GETLK, &holder) != 0 || holder.l_type == F_UNLCK)
        return fcntl(fd, F_SETLK, &whole) == 0 ? 0 : -1;
    return holder.l_pid;
}

const char* kind_of(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a pipe or FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device veldran cannot seek in";
}

// Each check returns false once it has refused.
struct opening {
    opening(std::vector<output_file*> all, std::string midi_in)
        : outputs(std::move(all)),
          count(static_cast<int>(outputs.size())),
          plans(outputs.size()),
          midi_in_path(std::move(midi_in))
    {
    }

    std::vector<output_file*> outputs;  // in the order the messages name them
    int count;
    std::vector<planned_output> plans;
    std::string midi_in_path;
    setup_result result;

    // Nothing is left behind: what was opened is closed, what was made is
    // removed, and nothing existing has been emptied yet (but an earlier
    // take the user let go, when starting one of those failed).
    bool refuse(const std::string& problem)
    {
        for (int index = 0; index < count; ++index)
            take_back(*outputs[index], plans[index]);
        result = failed(problem);
        return false;
    }

    std::string file_name(int index) const
    {
        return std::string(outputs[index]->what) + " file '" + outputs[index]->path + "'";
    }

    std::string not_seekable(int index, mode_t mode) const
    {
        return "the " + file_name(index) + " is " + kind_of(mode) +
               "; a recording rewrites its header as it grows, so give " + outputs[index]->option +
               " a regular file";
    }

    // "'--wav take.wav'"
    std::string given(int index) const
    {
        return std::string("'") + outputs[index]->option + " " + outputs[index]->path + "'";
    }

    bool check_existing(int index, const struct stat& found)
    {
        output_file& output = *outputs[index];
        planned_output& plan = plans[index];
        if (S_ISDIR(found.st_mode))
            return refuse("cannot write the " + file_name(index) + ": " + strerror(EISDIR));
        if (output.needs_seekable_file && (S_ISFIFO(found.st_mode) || S_ISSOCK(found.st_mode)))
            return refuse(not_seekable(index, found.st_mode));
        // Opened as it is, not emptied: that waits until every output has
        // passed.  Non-blocking, so a FIFO without a reader cannot hang here.
        int fd = open(plan.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        plan.found = owned_fd(fd);
        if (fd < 0 && errno == ENXIO && S_ISFIFO(found.st_mode))
            return refuse("nothing is reading the FIFO '" + output.path + "' given to " +
                          output.option + "; start its reader first");
        if (fd < 0)
            return refuse("cannot write the " + file_name(index) + ": " + strerror(errno));
        struct stat opened;
        if (fstat(fd, &opened) != 0)
            return refuse("cannot write the " + file_name(index) + ": " + strerror(errno));
        if (output.needs_seekable_file && S_ISCHR(opened.st_mode) && lseek(fd, 0, SEEK_CUR) < 0)
            return refuse(not_seekable(index, opened.st_mode));
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        plan.exists = true;
        plan.regular = S_ISREG(opened.st_mode);
        plan.in_place = !plan.regular;
        if (output.holds_takes && plan.regular) {
            plan.target = where_file_is(plan.target, opened);
            if (!open_folder(index))
                return refuse("cannot write the " + file_name(index) + ": " + strerror(errno));
        }
        // Held from now until it is replaced (or, written where it is,
        // until veldran ends): a second veldran neither asks about a take
        // another is recording, nor replaces or empties it.
        if (plan.regular) {
            pid_t holder = hold_for_recording(fd);
            if (holder != 0)
                return refuse(output.path + " is being recorded by another veldran" +
                              (holder > 0 ? " (pid " + std::to_string(holder) + ")" : ""));
        }
        // A device or a FIFO holds no take, and an empty file has nothing to lose.
        plan.earlier_take = output.holds_takes && plan.regular && opened.st_size > 0;
        plan.identity.dev = opened.st_dev;
        plan.identity.ino = opened.st_ino;
        plan.identity.device = S_ISCHR(opened.st_mode);
        plan.size_found = opened.st_size;
        plan.modified_found = opened.st_mtim;
        plan.changed_found = opened.st_ctim;
        return true;
    }

    bool check_new(int index)
    {
        planned_output& plan = plans[index];
        const std::string& target = plan.target;
        std::string name = name_of(target);
        if (name.empty())
            return refuse("cannot create the " + file_name(index) + ": " + strerror(EISDIR));
        struct stat found;
        if (!open_folder(index) || fstat(plan.folder.get(), &found) != 0)
            return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
        if (faccessat(plan.folder.get(), ".", W_OK | X_OK, 0) != 0)
            return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
        plan.identity.dev = found.st_dev;
        plan.identity.ino = found.st_ino;
        plan.identity.name = name;
        return true;
    }

    // Opens the folder of the output's target, as the kernel follows the
    // path to it; whether it did, with errno.  (Found a folder by fstat,
    // not O_DIRECTORY, which shares its bit with O_TMPFILE, so that a
    // filter refusing unnamed files lets it through.)
    bool open_folder(int index)
    {
        planned_output& plan = plans[index];
        plan.name = name_of(plan.target);
        plan.folder = owned_fd(open(directory_of(plan.target).c_str(), O_PATH | O_CLOEXEC));
        struct stat found;
        if (!plan.folder.is_open() || fstat(plan.folder.get(), &found) != 0)
            return false;
        if (S_ISDIR(found.st_mode))
            return true;
        plan.folder.close();
        errno = ENOTDIR;
        return false;
    }

    bool check(int index)
    {
        planned_output& plan = plans[index];
        plan.target = past_dangling_links(outputs[index]->path);
        struct stat found;
        if (stat(plan.target.c_str(), &found) == 0)
            return check_existing(index, found);
        if (errno == ENOENT)
            return check_new(index);
        return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
    }

    bool check_each_is_its_own()
    {
        for (int index = 0; index < count; ++index) {
            if (outputs[index]->path.empty())
                continue;
            for (int other = 0; other < index; ++other)
                if (!outputs[other]->path.empty() &&
                    same_file(plans[other].identity, plans[index].identity))
                    return refuse(given(other) + " and " + given(index) +
                                  " are the same file; give each output a file of its own");
            struct stat input;
            file_identity keys;
            if (plans[index].exists && fstat(STDIN_FILENO, &input) == 0) {
                keys.dev = input.st_dev;
                keys.ino = input.st_ino;
                keys.device = S_ISCHR(input.st_mode);
                if (same_file(keys, plans[index].identity))
                    return refuse(given(index) + " is standard input, where veldran reads its "
                                                 "keys; give the output a file of its own");
            }
            struct stat source;
            file_identity notes;
            if (plans[index].exists && !midi_in_path.empty() &&
                stat(midi_in_path.c_str(), &source) == 0) {
                notes.dev = source.st_dev;
                notes.ino = source.st_ino;
                notes.device = S_ISCHR(source.st_mode);
                if (same_file(notes, plans[index].identity))
                    return refuse(given(index) + " is the MIDI input, where veldran reads its "
                                                 "notes; give the output a file of its own");
            }
        }
        return true;
    }

    // The file found at the target is still there, under that name, as it
    // was: an earlier take is the take asked about, unwritten since, an
    // empty file still empty.
    bool still_as_found(int index) const
    {
        const planned_output& plan = plans[index];
        struct stat held, named;
        return fstat(plan.found.get(), &held) == 0 && held.st_nlink > 0 &&
               fstatat(plan.folder.get(), plan.name.c_str(), &named, 0) == 0 &&
               named.st_dev == plan.identity.dev && named.st_ino == plan.identity.ino &&
               named.st_size == plan.size_found &&
               named.st_mtim.tv_sec == plan.modified_found.tv_sec &&
               named.st_mtim.tv_nsec == plan.modified_found.tv_nsec &&
               named.st_ctim.tv_sec == plan.changed_found.tv_sec &&
               named.st_ctim.tv_nsec == plan.changed_found.tv_nsec;
    }

    bool refuse_changed(int index, const char* while_doing)
    {
        return refuse(outputs[index]->path + " changed while veldran " + while_doing +
                      "; nothing was recorded");
    }

    // Asked last, so no one answers a question for a start that would fail.
    bool ask_about_takes(const take_question& may_replace)
    {
        for (int index = 0; index < count; ++index) {
            if (outputs[index]->path.empty() || !plans[index].earlier_take)
                continue;
            setup_result answer = may_replace(*outputs[index]);
            if (!answer.ok)
                return refuse(answer.problem);
            if (!still_as_found(index))
                return refuse_changed(index, "asked");
        }
        return true;
    }

    // A log is made at its name at once (exclusive: should another name
    // made just now have become the same file, this one fails rather than
    // sharing it); a recording unseen, in its folder, to be named once its
    // header is written.  A folder that takes no new file (no write
    // permission) leaves an existing recording's file to be written where
    // it is, emptied first, as a log is.
    bool make(int index)
    {
        output_file& output = *outputs[index];
        planned_output& plan = plans[index];
        if (plan.in_place || (plan.exists && !output.holds_takes)) {
            output.fd = std::move(plan.found);
            return true;
        }
        if (!output.holds_takes) {
            int fd = openat(plan.folder.get(), plan.name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            output.fd = owned_fd(fd);
            if (fd < 0)
                return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
            plan.created = true;
            hold_for_recording(fd);
            return true;
        }
        int fd = make_unseen_file(plan.folder.get(), plan.name, plan.hidden);
        if (fd < 0 && plan.exists && (errno == EACCES || errno == EPERM)) {
            plan.in_place = true;
            output.fd = std::move(plan.found);
            return true;
        }
        if (fd < 0)
            return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
        output.fd = owned_fd(fd);
        // Unseen still, so no one else can hold it.
        hold_for_recording(fd);
        struct stat found;
        if (plan.exists && fstat(plan.found.get(), &found) == 0)
            fchmod(fd, found.st_mode & 0777);
        return true;
    }

    // The names a replacing process tries in turn, the first free one its.
    static const int names_to_try = 100;

    std::string replacing_name(int index, pid_t replacer, int attempt) const
    {
        return hidden_name_beside(plans[index].name,
                                  std::to_string(replacer) + "-" + std::to_string(attempt));
    }

    // Replacing needs a name to rename from, held only for that one step:
    // one of its own beside the target, never one already there.  0, or
    // the error that stopped it.
    int replace_with_unnamed(int index)
    {
        const planned_output& plan = plans[index];
        for (int attempt = 0; attempt < names_to_try; ++attempt) {
            std::string hidden = replacing_name(index, getpid(), attempt);
            if (name_unnamed(outputs[index]->fd.get(), plan.folder.get(), hidden))
                return renameat(plan.folder.get(), hidden.c_str(), plan.folder.get(),
                                plan.name.c_str()) == 0
                           ? 0
                           : errno;
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    // The same, in a child that blocks every signal it can and veldran
    // waits for: a veldran killed between naming and renaming would leave
    // the hidden name behind; the child finishes both.  (Before any thread
    // starts, so the child may do as veldran does.)  The child is born with
    // every signal blocked, so none reaches veldran's handlers in it; one
    // meant for veldran meanwhile waits for it.  It leaves veldran's process
    // group, so a SIGKILL sent to the whole group (a shell's, a terminal's
    // or a harness's) cannot stop it between the two steps either.
    int replace_with_unnamed_in_child(int index)
    {
        sigset_t all, before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            _exit(replace_with_unnamed(index));
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (child < 0)
            return replace_with_unnamed(index);
        int status = 0;
        while (waitpid(child, &status, 0) < 0)
            if (errno != EINTR)
                return errno;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        struct stat ours, named;
        if (fstat(outputs[index]->fd.get(), &ours) == 0 &&
            fstatat(plans[index].folder.get(), plans[index].name.c_str(), &named, 0) == 0 &&
            ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
            return 0;  // killed once both steps were done
        // Killed (by its pid: the OOM killer, say) between naming the file
        // and renaming it: the name it made goes, and the take stays.  It
        // took the first of its names that was free.
        for (int attempt = 0; attempt < names_to_try; ++attempt) {
            std::string hidden = replacing_name(index, child, attempt);
            struct stat left;
            if (fstatat(plans[index].folder.get(), hidden.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0)
                break;
            if (remove_if_ours(plans[index].folder.get(), hidden, outputs[index]->fd.get()))
                break;
        }
        return EINTR;
    }

    // The recording, its header written, at its name: where nothing is, or
    // in one step over the file found there, so that at every moment the
    // name holds that file or the whole new one.
    bool put_in_place(int index)
    {
        output_file& output = *outputs[index];
        planned_output& plan = plans[index];
        if (plan.in_place)
            return true;
        if (plan.exists && !still_as_found(index))
            return refuse_changed(index, "started");
        if (plan.hidden.empty() && !plan.exists) {
            if (!name_unnamed(output.fd.get(), plan.folder.get(), plan.name))
                return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
            plan.created = true;
            return true;
        }
        if (plan.hidden.empty()) {
            int error = replace_with_unnamed_in_child(index);
            return error == 0 ||
                   refuse("cannot create the " + file_name(index) + ": " + strerror(error));
        }
        int folder = plan.folder.get();
        bool named = plan.exists
                         ? renameat(folder, plan.hidden.c_str(), folder, plan.name.c_str()) == 0
                         : rename_without_replacing(folder, plan.hidden, plan.name);
        if (!named)
            return refuse("cannot create the " + file_name(index) + ": " + strerror(errno));
        plan.hidden.clear();
        plan.created = !plan.exists;
        return true;
    }

    bool open_all(const take_question& may_replace, const recording_start& start_recording)
    {
        for (int index = 0; index < count; ++index)
            if (!outputs[index]->path.empty() && !check(index))
                return false;
        if (!check_each_is_its_own() || !ask_about_takes(may_replace))
            return false;
        for (int index = 0; index < count; ++index)
            if (!outputs[index]->path.empty() && !make(index))
                return false;
        for (int index = 0; index < count; ++index)
            if (outputs[index]->holds_takes && !outputs[index]->path.empty() &&
                !start(index, start_recording))
                return false;
        // The earlier takes the user let go last: a failure in any other
        // file leaves them whole.
        for (bool takes : {false, true})
            for (int index = 0; index < count; ++index)
                if (outputs[index]->holds_takes && !outputs[index]->path.empty() &&
                    plans[index].earlier_take == takes && !put_in_place(index))
                    return false;
        for (int index = 0; index < count; ++index)
            if (!outputs[index]->holds_takes && plans[index].regular && !empty(index))
                return false;
        for (int index = 0; index < count; ++index) {
            plans[index].found.close();
            plans[index].folder.close();
        }
        return true;
    }

    bool empty(int index)
    {
        if (ftruncate(outputs[index]->fd.get(), 0) != 0)
            return refuse("cannot empty the " + file_name(index) + ": " + strerror(errno));
        return true;
    }

    // In place, the new header goes over the earlier take's start before
    // what is left of it goes (start_recording cuts the file to what it
    // wrote): a veldran killed in between leaves the new header, not an
    // empty file.
    bool start(int index, const recording_start& start_recording)
    {
        setup_result started = start_recording(*outputs[index]);
        return started.ok || refuse(started.problem);
    }
};

}  // namespace

setup_result open_outputs(output_files& outputs, const take_question& may_replace,
                          const recording_start& start_recording)
{
    std::vector<output_file*> all = {&outputs.trace, &outputs.screen};
    for (output_file& recording : outputs.recordings)
        all.push_back(&recording);
    opening run(all, outputs.midi_in_path);
    run.open_all(may_replace, start_recording);
    return run.result;
}

std::vector<output_file> output_files::recording_outputs()
{
    std::vector<output_file> recordings;
    for (size_t index = 0; index < recording_format_count; ++index) {
        const recording_format& format = *recording_formats[index];
        recordings.push_back({format.option, format.name, true, true, &format});
    }
    return recordings;
}

setup_result fill_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor: this one, as those below are open.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return failed(std::string("cannot open /dev/null for the closed descriptor ") +
                          std::to_string(fd) + ": " + strerror(errno));
    }
    return succeeded();
}
